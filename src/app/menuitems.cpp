/*
 * Holds the fixed menu items as one table and turns items into actions, and builds the "Verfahren"
 * menu from the list that verfahrenMenu() gives. Fixed items are found by name with menuItem(),
 * while the actions of the "Verfahren" menu carry their operation's id, which verfahrenOperation()
 * uses to get back from a chosen action to the operation. An "&" in a caption marks the access
 * key: written by hand in the table, picked by withAccessKey() for the operations.
 */
#include "app/menuitems.h"

#include "lesson/verfahren.h"
#include "model/operations.h"

#include <QAction>
#include <QMenu>
#include <QSet>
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
    case Menu::Verfahren:
        return "&Verfahren";
    case Menu::Hilfe:
        return "&Hilfe";
    }
    // Reached only by a value that is none of the enumerators.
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
    // The table is static, so the span and references to its items stay valid until the program
    // ends.
    return items;
}

// Compares the characters, not the pointers, so any string with the same text finds the item. An
// unknown name throws; it must not be null.
const MenuItem& menuItem(const char* name)
{
    for (const MenuItem& item : menuItems()) {
        if (std::string_view(item.name) == name)
            return item;
    }
    throw std::out_of_range(name);
}

// The menu owns the new action. An empty list of keys leaves it without a shortcut.
QAction* addMenuItem(
    QMenu& menu, const char* name, const char* caption, const QList<QKeySequence>& keys)
{
    QAction* action = menu.addAction(QString::fromUtf8(caption));
    action->setObjectName(QLatin1String(name));
    action->setShortcuts(keys);
    return action;
}

// Prefers the first letter of a word and falls back on any letter. With "g" taken, "Graustufen"
// has no free word start, so the second pass picks "r" and gives "G&raustufen". Letters are
// compared and stored in lower case, as access keys ignore case.
QString withAccessKey(const QString& text, QSet<QChar>& taken)
{
    const auto free
        = [&](qsizetype i) { return text[i].isLetter() && !taken.contains(text[i].toLower()); };
    qsizetype chosen = -1;
    for (qsizetype i = 0; i < text.size() && chosen < 0; ++i) {
        if ((i == 0 || !text[i - 1].isLetter()) && free(i))
            chosen = i;
    }
    for (qsizetype i = 0; i < text.size() && chosen < 0; ++i) {
        if (free(i))
            chosen = i;
    }
    // With every letter taken, the item simply has no access key.
    if (chosen < 0)
        return text;
    taken.insert(text[chosen].toLower());
    return text.left(chosen) + QLatin1Char('&') + text.mid(chosen);
}

void addVerfahrenItems(QMenu& menu)
{
    // Shared by all groups, so no letter is given twice within the operations; earlier items
    // choose first.
    QSet<QChar> taken;
    bool first = true;
    for (const std::vector<VerfahrenItem>& group : verfahrenMenu()) {
        if (!first)
            menu.addSeparator();
        first = false;
        for (const VerfahrenItem& item : group) {
            QAction* action
                = menu.addAction(withAccessKey(QString::fromStdString(item.text), taken));
            action->setObjectName(QStringLiteral("Verfahren-") + QLatin1String(item.operation->id));
            action->setData(QLatin1String(item.operation->id));
            action->setToolTip(QString::fromUtf8(item.operation->description));
        }
    }
    // The operations' descriptions show as the items' tooltips.
    menu.setToolTipsVisible(true);
}

// Relies on the name prefix and the data set by addVerfahrenItems(); any other action gives null.
const Operation* verfahrenOperation(const QAction& item)
{
    if (!item.objectName().startsWith(QStringLiteral("Verfahren-")))
        return nullptr;
    return findOperation(item.data().toString().toStdString());
}

// Turns "&Datei" into "Datei", for places where the mark would show as a character.
QString plainCaption(const char* caption)
{
    return QString::fromUtf8(caption).remove(QLatin1Char('&'));
}
