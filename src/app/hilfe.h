#pragma once

#include "app/toolwindow.h"

#include <span>

class QTextBrowser;

// The tool window "Kurzanleitung" (F1): the page of lesson/kurzanleitung.h for the built-in
// photograph, the main window's menu keys `menuKeys` and the tool windows' keys `toolKeys`.
// Esc or closing hides it.
class Kurzanleitung : public ToolWindow {
    Q_OBJECT

public:
    Kurzanleitung(std::span<const MenuItemKeys> menuKeys, std::span<const ToolWindowKeys> toolKeys,
        const QFont& font);

    // The keys of the help windows themselves.
    static const ToolWindowKeys keys;
    // The page as plain text, as a reader sees it.
    QString text() const;

private:
    QTextBrowser* m_text = nullptr;
};

// The window "Über Farblabor": the version, the licences and the credits of the photograph and
// the glyphs. Esc, "Schließen" or closing hides it.
class UeberFarblabor : public ToolWindow {
    Q_OBJECT

public:
    explicit UeberFarblabor(const QFont& font);
    // The text as plain text, as a reader sees it.
    QString text() const;

private:
    QTextBrowser* m_text = nullptr;
};
