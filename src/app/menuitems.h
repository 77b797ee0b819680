#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>
#include <span>

class QAction;
class QMenu;
struct Operation;

// The main window's menus, in the menu bar's order.
enum class Menu { Datei, Bearbeiten, Ansicht, Verfahren, Hilfe };
inline constexpr Menu kMenus[]
    = { Menu::Datei, Menu::Bearbeiten, Menu::Ansicht, Menu::Verfahren, Menu::Hilfe };

// A menu's caption with its access key ("&Datei").
const char* menuCaption(Menu menu);

// A plain item of the main window's menus with its keys. The window makes its items from this
// declaration, and the Kurzanleitung lists their keys from it; the tool windows' items are
// declared with the tool windows (see ToolWindows::kinds), the recent files' by FileCommands.
struct MenuItem {
    Menu menu;
    const char* name; // the item's object name
    const char* caption; // UTF-8, with its access key
    QList<QKeySequence> keys;
};

// Every plain item, in the order of its menu.
std::span<const MenuItem> menuItems();

// The plain item with this object name; throws std::out_of_range when there is none.
const MenuItem& menuItem(const char* name);

// Adds an item to `menu` with this object name, caption and keys.
QAction* addMenuItem(
    QMenu& menu, const char* name, const char* caption, const QList<QKeySequence>& keys);

// Adds the items of the menu "Verfahren" (lesson/verfahren.h) to `menu`, a separator between two
// groups. Each item's access key is the first letter of its text that no item before it took
// (a word's first letter before the others); its data is the operation's id and its object name
// "Verfahren-<id>".
void addVerfahrenItems(QMenu& menu);

// The operation of an item of the menu "Verfahren"; nullptr for any other action.
const Operation* verfahrenOperation(const QAction& item);

// A caption as a reader finds it in the menu, without the access-key mark.
QString plainCaption(const char* caption);
