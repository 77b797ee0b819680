#include "toolwindows.h"

#include "betrachter.h"
#include "hilfe.h"
#include "histogramm.h"
#include "lupe.h"
#include "schritt.h"

#include <QScreen>
#include <algorithm>

namespace {

// A tool window in front of the others, with the keyboard.
void bringUp(QWidget& window)
{
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace

ToolWindows::ToolWindows(Model& model, FilterPanel& panel, QWidget& window, TImage& viewControl,
    const QMenuBar& menuBar)
    : m_model(model)
    , m_panel(panel)
    , m_window(window)
    , m_viewControl(viewControl)
    , m_menuBar(menuBar)
{
}

ToolWindows::~ToolWindows()
{
    // Windows of their own, not children of the main window.
    delete m_lupe;
    delete m_betrachter;
    delete m_histogramm;
    delete m_schritt;
    delete m_kurzanleitung;
    delete m_ueber;
}

std::vector<ToolWindowKeys> ToolWindows::keys()
{
    return { Lupe::keys, Betrachter::keys, Histogramm::keys, SchrittFuerSchritt::keys,
        Kurzanleitung::keys };
}

void ToolWindows::showLupe()
{
    if (!m_lupe) {
        m_lupe = new Lupe(m_model, m_panel, m_viewControl);
        m_lupe->setFont(m_window.font());
        placeBeside(*m_lupe, 0);
    }
    bringUp(*m_lupe);
}

void ToolWindows::showBetrachter()
{
    if (!m_betrachter) {
        m_betrachter = new Betrachter(m_model);
        // A click on a picture pixel there places the region of "Schritt für Schritt".
        connect(m_betrachter, &Betrachter::pixelClicked, this, [this](QPoint pixel) {
            if (m_schritt)
                m_schritt->pixelClicked(pixel);
        });
        placeBeside(*m_betrachter, 0);
    }
    bringUp(*m_betrachter);
}

void ToolWindows::showHistogramm()
{
    if (!m_histogramm) {
        m_histogramm = new Histogramm(m_model);
        placeBeside(*m_histogramm, m_betrachter ? m_betrachter->frameGeometry().height() + 8 : 0);
    }
    bringUp(*m_histogramm);
}

void ToolWindows::showSchritt()
{
    if (!m_schritt) {
        // It starts at the pixel pinned in the Pixel-Lupe, if any.
        const std::optional<QPoint> pinned
            = m_lupe && m_lupe->pinned() ? m_lupe->pixel() : std::nullopt;
        m_schritt = new SchrittFuerSchritt(m_model, m_panel, m_viewControl, pinned);
        m_schritt->setFont(m_window.font());
        placeBeside(*m_schritt, 0);
    }
    bringUp(*m_schritt);
}

void ToolWindows::showKurzanleitung()
{
    // Built at its first opening, when every menu item whose key it lists exists.
    if (!m_kurzanleitung) {
        m_kurzanleitung = new Kurzanleitung(m_menuBar, keys(), m_window.font());
        m_kurzanleitung->move(m_window.frameGeometry().topLeft() + QPoint(40, 40));
    }
    bringUp(*m_kurzanleitung);
}

void ToolWindows::showUeber()
{
    if (!m_ueber) {
        m_ueber = new UeberFarblabor(m_window.font());
        m_ueber->move(m_window.frameGeometry().center() - m_ueber->rect().center());
    }
    bringUp(*m_ueber);
}

void ToolWindows::placeBeside(QWidget& tool, int below) const
{
    tool.show();
    const QRect main = m_window.frameGeometry();
    QPoint place(main.right() + 8, main.top() + below);
    if (const QScreen* display = m_window.screen()) {
        const QRect area = display->availableGeometry();
        const QSize size = tool.frameGeometry().size();
        place.setX(std::max(area.left(), std::min(place.x(), area.right() + 1 - size.width())));
        place.setY(std::max(area.top(), std::min(place.y(), area.bottom() + 1 - size.height())));
    }
    tool.move(place);
}
