#include "toolwindows.h"

#include "betrachter.h"
#include "hilfe.h"
#include "histogramm.h"
#include "lupe.h"
#include "placement.h"
#include "schritt.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>

namespace {

// A tool window in front of the others, with the keyboard.
void bringUp(QWidget& window)
{
    window.show();
    window.raise();
    window.activateWindow();
}

QSettings userSettings()
{
    return QSettings(QStringLiteral("Farblabor"), QStringLiteral("Farblabor"));
}

QString placeKey(const QWidget& tool)
{
    return QStringLiteral("werkzeugfenster/") + tool.objectName();
}

} // namespace

ToolWindows::ToolWindows(Model& model, FilterPanel& panel, QWidget& window, QWidget& viewPanel,
    TImage& viewControl, const QMenuBar& menuBar)
    : m_model(model)
    , m_panel(panel)
    , m_window(window)
    , m_viewPanel(viewPanel)
    , m_viewControl(viewControl)
    , m_menuBar(menuBar)
{
}

ToolWindows::~ToolWindows()
{
    keepPlaces();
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
        place(*m_lupe);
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
        place(*m_betrachter);
    }
    bringUp(*m_betrachter);
}

void ToolWindows::showHistogramm()
{
    if (!m_histogramm) {
        m_histogramm = new Histogramm(m_model);
        place(*m_histogramm);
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
        place(*m_schritt);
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

void ToolWindows::place(QWidget& tool)
{
    m_placing = true;
    tool.show();
    const QVariant kept = userSettings().value(placeKey(tool));
    const QScreen* display = m_window.screen();
    if (kept.isValid() && QGuiApplication::screenAt(kept.toPoint() + QPoint(8, 8))) {
        tool.move(kept.toPoint());
    } else if (display) {
        QList<QRect> open;
        for (const QWidget* other :
            { static_cast<QWidget*>(m_lupe), static_cast<QWidget*>(m_betrachter),
                static_cast<QWidget*>(m_histogramm), static_cast<QWidget*>(m_schritt) }) {
            if (other && other != &tool && other->isVisible())
                open.append(other->frameGeometry());
        }
        const QRect view(m_viewPanel.mapToGlobal(QPoint(0, 0)), m_viewPanel.size());
        tool.move(placeToolWindow(display->availableGeometry(), m_window.frameGeometry(), view,
            open, tool.frameGeometry().size()));
    }
    m_placing = false;
    tool.installEventFilter(this);
}

bool ToolWindows::eventFilter(QObject* watched, QEvent* event)
{
    // Where the user moves a tool window, it opens again, in this run and the next. A drag
    // moves it many times; the settings take the place once it is hidden.
    auto* tool = qobject_cast<QWidget*>(watched);
    if (tool && event->type() == QEvent::Move && !m_placing && tool->isVisible())
        m_moved.insert(placeKey(*tool), tool->pos());
    else if (tool && event->type() == QEvent::Hide)
        keepPlaces();
    return QObject::eventFilter(watched, event);
}

void ToolWindows::keepPlaces()
{
    if (m_moved.isEmpty())
        return;
    QSettings settings = userSettings();
    for (auto place = m_moved.cbegin(); place != m_moved.cend(); ++place)
        settings.setValue(place.key(), place.value());
    m_moved.clear();
}
