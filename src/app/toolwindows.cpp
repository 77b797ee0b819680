#include "app/toolwindows.h"

#include "app/betrachter.h"
#include "app/hilfe.h"
#include "app/histogramm.h"
#include "app/lupe.h"
#include "app/placement.h"
#include "app/schritt.h"

#include <QAction>
#include <QEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <algorithm>

namespace {

QSettings userSettings()
{
    return QSettings(QStringLiteral("Farblabor"), QStringLiteral("Farblabor"));
}

const QString kPlacesGroup = QStringLiteral("werkzeugfenster");

QString placeKey(const QWidget& tool)
{
    return kPlacesGroup + QLatin1Char('/') + tool.objectName();
}

} // namespace

ToolWindows::ToolWindows(
    Model& model, QWidget& window, QWidget& viewPanel, TImage& viewControl, const QMenuBar& menuBar)
    : m_model(model)
    , m_window(window)
    , m_viewPanel(viewPanel)
    , m_viewControl(viewControl)
    , m_menuBar(menuBar)
{
    m_window.installEventFilter(this);
}

ToolWindows::~ToolWindows()
{
    keepPlaces();
    // Before the main window deletes its children: the Pixel-Lupe lets go of the view control.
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
        m_lupe = new Lupe(m_model, m_viewControl);
        m_lupe->setFont(m_window.font());
        adopt(*m_lupe);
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
        adopt(*m_betrachter);
    }
    bringUp(*m_betrachter);
}

void ToolWindows::showHistogramm()
{
    if (!m_histogramm) {
        m_histogramm = new Histogramm(m_model);
        adopt(*m_histogramm);
    }
    bringUp(*m_histogramm);
}

void ToolWindows::showSchritt()
{
    if (!m_schritt) {
        // It starts at the pixel pinned in the Pixel-Lupe, if any.
        const std::optional<QPoint> pinned
            = m_lupe && m_lupe->pinned() ? m_lupe->pixel() : std::nullopt;
        m_schritt = new SchrittFuerSchritt(m_model, m_viewControl, pinned);
        m_schritt->setFont(m_window.font());
        adopt(*m_schritt);
    }
    bringUp(*m_schritt);
}

void ToolWindows::showKurzanleitung()
{
    // Built at its first opening, when every menu item whose key it lists exists.
    if (!m_kurzanleitung) {
        m_kurzanleitung = new Kurzanleitung(m_menuBar, keys(), m_window.font());
        adopt(*m_kurzanleitung);
    }
    bringUp(*m_kurzanleitung);
}

void ToolWindows::showUeber()
{
    if (!m_ueber) {
        m_ueber = new UeberFarblabor(m_window.font());
        adopt(*m_ueber);
    }
    bringUp(*m_ueber);
}

void ToolWindows::rearrange()
{
    m_moved.clear();
    userSettings().remove(kPlacesGroup);
    QList<const QWidget*> placed;
    for (QWidget* tool : tools()) {
        m_placing = true;
        tool->resize(m_firstSizes.value(tool, tool->size()));
        m_placing = false;
        if (tool->isVisible()) {
            placeAfresh(*tool, placed);
            placed.append(tool);
        } else {
            m_unplaced.insert(tool);
        }
    }
}

QList<QWidget*> ToolWindows::tools() const
{
    QList<QWidget*> made;
    for (QWidget* tool : std::initializer_list<QWidget*> {
             m_lupe, m_betrachter, m_histogramm, m_schritt, m_kurzanleitung, m_ueber }) {
        if (tool)
            made.append(tool);
    }
    return made;
}

void ToolWindows::adopt(QWidget& tool)
{
    // A window of its own above the main window, that goes with it.
    tool.setParent(&m_window, tool.windowFlags());
    m_unplaced.insert(&tool);
    tool.installEventFilter(this);
}

void ToolWindows::bringUp(QWidget& tool)
{
    const bool place = m_unplaced.remove(&tool);
    m_placing = place;
    tool.show();
    // Shown, it has the size its layout gives it.
    if (!m_firstSizes.contains(&tool))
        m_firstSizes.insert(&tool, tool.size());
    if (place) {
        // Only a place that lies wholly on a screen there now: one from a larger screen would be
        // cut off by a smaller one.
        const QVariant kept = userSettings().value(placeKey(tool));
        QRect keptPlace;
        if (kept.typeId() == QMetaType::QRect)
            keptPlace = kept.toRect();
        else if (kept.typeId() == QMetaType::QPoint)
            keptPlace = QRect(kept.toPoint(), tool.size());
        const QSize margins = tool.frameGeometry().size() - tool.size();
        QList<QRect> screens;
        for (const QScreen* display : QGuiApplication::screens())
            screens.append(display->availableGeometry());
        if (keptPlace.isValid()
            && onScreen(QRect(keptPlace.topLeft(), keptPlace.size() + margins), screens)) {
            tool.resize(keptPlace.size());
            tool.move(keptPlace.topLeft());
        } else {
            QList<const QWidget*> open;
            for (const QWidget* other : tools())
                open.append(other);
            placeAfresh(tool, open);
        }
    }
    m_placing = false;
    tool.raise();
    tool.activateWindow();
}

ToolWindowSurroundings ToolWindows::surroundings() const
{
    const QScreen* display = m_window.screen();
    const QRect main = m_window.frameGeometry();
    const QRect view(m_viewPanel.mapToGlobal(QPoint(0, 0)), m_viewPanel.size());
    // The controls: all of the main window left of the view, with its title above them, and the
    // menus' titles, which reach beyond the panel.
    int right = view.left() - 1;
    for (QAction* menu : m_menuBar.actions()) {
        if (menu->isVisible()) {
            const QRect title = m_menuBar.actionGeometry(menu);
            right = std::max(right, m_menuBar.mapToGlobal(title.topRight()).x());
        }
    }
    return { display ? display->availableGeometry() : QRect(), main,
        QRect(main.topLeft(), QPoint(right, main.bottom())), view };
}

void ToolWindows::placeAfresh(QWidget& tool, const QList<const QWidget*>& beside)
{
    const ToolWindowSurroundings around = surroundings();
    if (around.screen.isEmpty())
        return;
    QList<QRect> open;
    for (const QWidget* other : beside) {
        if (other != &tool && other->isVisible())
            open.append(other->frameGeometry());
    }
    const QSize margins = tool.frameGeometry().size() - tool.size();
    const QSize minimum = tool.minimumSizeHint().expandedTo(tool.minimumSize()) + margins;
    const QRect place = placeToolWindow(around, open, tool.frameGeometry().size(), minimum);
    const bool placing = m_placing;
    m_placing = true;
    tool.resize(place.size() - margins);
    tool.move(place.topLeft());
    m_placing = placing;
}

bool ToolWindows::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == &m_window) {
        // Hidden by its closing (a minimised window's hiding comes from the platform): the tool
        // windows go with it at once, before the work is kept.
        if (type == QEvent::Hide && !event->spontaneous()) {
            for (QWidget* tool : tools())
                tool->close();
        }
        return false;
    }
    // Where the user moves a tool window and to what size, it opens again, in this run and the
    // next. A drag moves it many times; the settings take the place once it is hidden. A size
    // the platform does not report came from the window's own layout, growing with its text:
    // that moves it back onto the screen where it grew beyond it.
    auto* tool = qobject_cast<QWidget*>(watched);
    if (!tool || m_placing)
        return QObject::eventFilter(watched, event);
    if (type == QEvent::Resize && !event->spontaneous() && tool->isVisible())
        keepOnScreen(*tool);
    else if ((type == QEvent::Move || type == QEvent::Resize) && tool->isVisible())
        m_moved.insert(placeKey(*tool), QRect(tool->pos(), tool->size()));
    else if (type == QEvent::Hide)
        keepPlaces();
    return QObject::eventFilter(watched, event);
}

void ToolWindows::keepOnScreen(QWidget& tool)
{
    const QScreen* display = tool.screen();
    if (!display)
        return;
    const QRect screen = display->availableGeometry();
    const QRect frame = tool.frameGeometry();
    const QPoint inside(
        std::max(screen.left(), std::min(frame.left(), screen.right() + 1 - frame.width())),
        std::max(screen.top(), std::min(frame.top(), screen.bottom() + 1 - frame.height())));
    if (inside == frame.topLeft())
        return;
    m_placing = true;
    tool.move(inside);
    m_placing = false;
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
