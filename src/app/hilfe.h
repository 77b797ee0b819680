#pragma once

#include "app/toolwindow.h"

#include <span>

class QMenuBar;
class QTextBrowser;

// The worked example of the Kurzanleitung: the preset "Gauß-Weichzeichnung" at this pixel of the
// built-in photograph, with the border option and the automatic reset as at the start, so that
// the Pixel-Lupe shows the same numbers there.
inline constexpr int kBeispielVorgabe = 7; // index into vorgaben
inline constexpr int kBeispielX = 240;
inline constexpr int kBeispielY = 228;

// The Kurzanleitung as a page: the grid, the factor, the border options, the worked example
// computed on the built-in photograph, every operation with its description, and every key of
// the window (read from its menu bar, so that each menu item's key is listed) and of its tool
// windows (`toolKeys`, each under its heading).
QString kurzanleitungHtml(const QMenuBar& menuBar, std::span<const ToolWindowKeys> toolKeys);

// The tool window "Kurzanleitung" (F1). Esc or closing hides it.
class Kurzanleitung : public ToolWindow {
    Q_OBJECT

public:
    Kurzanleitung(
        const QMenuBar& menuBar, std::span<const ToolWindowKeys> toolKeys, const QFont& font);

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
