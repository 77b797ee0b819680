#include "app/menuitems.h"

#include <QAction>
#include <QMenu>
#include <stdexcept>
#include <string_view>

const char* menuCaption(Menu menu)
{
    switch (menu) {
    case Menu::Datei:
        return "&Datei";
    case Menu::Bearbeiten:
        return "&Bearbeiten";
    case Menu::Ansicht:
        return "&Ansicht";
    case Menu::Hilfe:
        return "&Hilfe";
    }
    return "";
}

std::span<const MenuItem> menuItems()
{
    // "Bearbeiten"'s items say after a colon which step they undo or redo (Tgfilter's
    // updateEditMenu); the hidden "f" of the Enter key is the window's own.
    static const MenuItem items[] = {
        { Menu::Datei, "M6", "&Abbildung laden", {} },
        { Menu::Datei, "NeuesBildAusZahlen", "&Neues Bild aus Zahlen …", {} },
        { Menu::Datei, "Speichern", "Abbildung &speichern",
            { QKeySequence(Qt::CTRL | Qt::Key_S) } },
        { Menu::Datei, "SpeichernUnter", "Abbildung speichern &unter …",
            { QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S) } },
        { Menu::Datei, "ArbeitsblattErstellen", "Arbeitsblatt &erstellen …", {} },
        { Menu::Datei, "MitgeliefertesFoto", "&Mitgeliefertes Foto", {} },
        { Menu::Datei, "SitzungWiederherstellen", "Letzte Sitzung &wiederherstellen",
            { QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T) } },
        { Menu::Datei, "Me4", "&Beenden", { QKeySequence(Qt::Key_Escape) } },
        { Menu::Bearbeiten, "Rueckgaengig", "&Rückgängig", { QKeySequence(Qt::CTRL | Qt::Key_Z) } },
        { Menu::Bearbeiten, "Wiederholen", "&Wiederholen",
            { QKeySequence(Qt::CTRL | Qt::Key_Y),
                QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z) } },
        { Menu::Bearbeiten, "AnsichtUebernehmen", "&Ansicht als Ausgangsbild übernehmen", {} },
        { Menu::Ansicht, "WerkzeugfensterNeuAnordnen", "Werkzeugfenster &neu anordnen", {} },
    };
    return items;
}

const MenuItem& menuItem(const char* name)
{
    for (const MenuItem& item : menuItems()) {
        if (std::string_view(item.name) == name)
            return item;
    }
    throw std::out_of_range(name);
}

QAction* addMenuItem(
    QMenu& menu, const char* name, const char* caption, const QList<QKeySequence>& keys)
{
    QAction* action = menu.addAction(QString::fromUtf8(caption));
    action->setObjectName(QLatin1String(name));
    action->setShortcuts(keys);
    return action;
}

QString plainCaption(const char* caption)
{
    return QString::fromUtf8(caption).remove(QLatin1Char('&'));
}
