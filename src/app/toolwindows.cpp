#include "app/toolwindows.h"

#include "app/betrachter.h"
#include "app/hilfe.h"
#include "app/histogramm.h"
#include "app/lupe.h"
#include "app/placement.h"
#include "app/schritt.h"
#include "app/ueben.h"
#include "platform/usersettings.h"

#include <QAction>
#include <QEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <algorithm>
#include <stdexcept>
#include <string_view>

namespace {

const QString kPlacesGroup = QStringLiteral("werkzeugfenster");

QString placeKey(const QWidget& tool)
{
    return kPlacesGroup + QLatin1Char('/') + tool.objectName();
}

} // namespace

std::span<const ToolWindowKind> ToolWindows::kinds()
{
    // A new tool window is a row here: its menu item, its key, its keys for the help and how it
    // is made. Made inside a member, the rows may use what the owner holds.
    static const ToolWindowKind kinds[] = {
        { Menu::Ansicht, "PixelLupe", "&Pixel-Lupe", QKeySequence(Qt::Key_F2), &Lupe::keys,
            [](ToolWindows& owner) -> QWidget* {
                auto* lupe = new Lupe(owner.m_model, owner.m_viewControl);
                lupe->setFont(owner.m_window.font());
                return lupe;
            } },
        { Menu::Ansicht, "BetrachterZeigen", "&Betrachter", QKeySequence(Qt::Key_F3),
            &Betrachter::keys,
            [](ToolWindows& owner) -> QWidget* {
                auto* betrachter = new Betrachter(owner.m_model);
                // A click on a picture pixel there places the region of "Schritt für Schritt".
                connect(betrachter, &Betrachter::pixelClicked, &owner, [&owner](QPoint pixel) {
                    if (SchrittFuerSchritt* schritt = owner.schritt())
                        schritt->pixelClicked(pixel);
                });
                return betrachter;
            } },
        { Menu::Ansicht, "HistogrammZeigen", "&Histogramm", QKeySequence(Qt::Key_F4),
            &Histogramm::keys,
            [](ToolWindows& owner) -> QWidget* { return new Histogramm(owner.m_model); } },
        { Menu::Ansicht, "SchrittFuerSchritt", "&Schritt für Schritt", QKeySequence(Qt::Key_F5),
            &SchrittFuerSchritt::keys,
            [](ToolWindows& owner) -> QWidget* {
                // It starts at the pixel pinned in the Pixel-Lupe, if any.
                const Lupe* lupe = owner.lupe();
                const std::optional<QPoint> pinned
                    = lupe && lupe->pinned() ? lupe->pixel() : std::nullopt;
                auto* schritt = new SchrittFuerSchritt(owner.m_model, owner.m_viewControl, pinned);
                schritt->setFont(owner.m_window.font());
                return schritt;
            } },
        { Menu::Ansicht, "UebenZeigen", "&Üben", QKeySequence(Qt::Key_F6), &Ueben::keys,
            [](ToolWindows& owner) -> QWidget* {
                // Its first task is at the pixel pinned in the Pixel-Lupe, if any.
                const Lupe* lupe = owner.lupe();
                const std::optional<QPoint> pinned
                    = lupe && lupe->pinned() ? lupe->pixel() : std::nullopt;
                auto* ueben = new Ueben(owner.m_model, owner.m_viewControl, pinned);
                ueben->setFont(owner.m_window.font());
                return ueben;
            } },
        // Built at its first opening, when every window whose keys it lists is declared.
        { Menu::Hilfe, "KurzanleitungItem", "&Kurzanleitung", QKeySequence(Qt::Key_F1),
            &Kurzanleitung::keys,
            [](ToolWindows& owner) -> QWidget* {
                return new Kurzanleitung(menuKeys(), keys(), owner.m_window.font());
            } },
        { Menu::Hilfe, "UeberItem", "Ü&ber Farblabor", QKeySequence(), nullptr,
            [](ToolWindows& owner) -> QWidget* {
                return new UeberFarblabor(owner.m_window.font());
            } },
    };
    return kinds;
}

const ToolWindowKind& ToolWindows::kind(const char* item)
{
    for (const ToolWindowKind& kind : kinds()) {
        if (std::string_view(kind.item) == item)
            return kind;
    }
    throw std::out_of_range(item);
}

ToolWindows::ToolWindows(
    Model& model, QWidget& window, QWidget& viewPanel, TImage& viewControl, const QMenuBar& menuBar)
    : m_model(model)
    , m_window(window)
    , m_viewPanel(viewPanel)
    , m_viewControl(viewControl)
    , m_menuBar(menuBar)
    , m_made(kinds().size(), nullptr)
{
    m_window.installEventFilter(this);
}

ToolWindows::~ToolWindows()
{
    keepPlaces();
    // Before the main window deletes its children: the Pixel-Lupe lets go of the view control.
    for (QWidget*& tool : m_made) {
        delete tool;
        tool = nullptr;
    }
}

std::vector<ToolWindowKeys> ToolWindows::keys()
{
    std::vector<ToolWindowKeys> all;
    for (const ToolWindowKind& kind : kinds()) {
        if (kind.keys)
            all.push_back(*kind.keys);
    }
    return all;
}

std::vector<MenuItemKeys> ToolWindows::menuKeys()
{
    std::vector<MenuItemKeys> all;
    auto add = [&all](Menu menu, const char* caption, const QList<QKeySequence>& keys) {
        if (keys.isEmpty())
            return;
        MenuItemKeys item { {}, plainCaption(caption).toStdString(),
            plainCaption(menuCaption(menu)).toStdString() };
        for (const QKeySequence& key : keys)
            item.keys.push_back(key.toString(QKeySequence::NativeText).toStdString());
        all.push_back(std::move(item));
    };
    // In each menu the tool windows' items come first, as the window builds them.
    for (const Menu menu : kMenus) {
        for (const ToolWindowKind& kind : kinds()) {
            if (kind.menu == menu)
                add(menu, kind.caption,
                    kind.key.isEmpty() ? QList<QKeySequence>() : QList { kind.key });
        }
        for (const MenuItem& item : menuItems()) {
            if (item.menu == menu)
                add(menu, item.caption, item.keys);
        }
    }
    return all;
}

void ToolWindows::show(const ToolWindowKind& kind)
{
    const auto index = static_cast<std::size_t>(&kind - kinds().data());
    QWidget*& tool = m_made.at(index);
    if (!tool) {
        tool = kind.make(*this);
        adopt(*tool);
    }
    bringUp(*tool);
}

QWidget* ToolWindows::made(const char* item) const
{
    return m_made.at(static_cast<std::size_t>(&kind(item) - kinds().data()));
}

Lupe* ToolWindows::lupe() const { return static_cast<Lupe*>(made("PixelLupe")); }
Betrachter* ToolWindows::betrachter() const
{
    return static_cast<Betrachter*>(made("BetrachterZeigen"));
}
Histogramm* ToolWindows::histogramm() const
{
    return static_cast<Histogramm*>(made("HistogrammZeigen"));
}
SchrittFuerSchritt* ToolWindows::schritt() const
{
    return static_cast<SchrittFuerSchritt*>(made("SchrittFuerSchritt"));
}
Ueben* ToolWindows::ueben() const { return static_cast<Ueben*>(made("UebenZeigen")); }
Kurzanleitung* ToolWindows::kurzanleitung() const
{
    return static_cast<Kurzanleitung*>(made("KurzanleitungItem"));
}
UeberFarblabor* ToolWindows::ueber() const
{
    return static_cast<UeberFarblabor*>(made("UeberItem"));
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
    for (QWidget* tool : m_made) {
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
