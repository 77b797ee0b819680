/*
 * Decides which enlargement percentages suit a window on its screen, stores the user's choice and
 * offers it in a submenu. readKeptSize filters the stored text through keptSize; startSize lowers
 * such a number to what fits, and scaleFactorFor turns the outcome into text for Qt. Choosing a
 * menu item only writes the setting, while the size in use comes from the environment and is read
 * once, when the menu is built.
 */
#include "app/anzeigegroesse.h"

#include "platform/usersettings.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QScreen>
#include <QSettings>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace {

bool fits(QSize window, QSize screen, int size)
{
    // In whole device pixels, rounded up: a window a fraction too large does not fit.
    const auto scaled
        = [size](int length) { return (static_cast<long long>(length) * size + 99) / 100; };
    // Adding 99 before the division rounds up: 1001 pixels at 125 % need 1251.25, so (125125 + 99)
    // / 100 gives 1252.
    return scaled(window.width()) <= screen.width() && scaled(window.height()) <= screen.height();
}

} // namespace

QString anzeigegroesseKey() { return QStringLiteral("anzeige/groesse"); }

std::vector<int> fittingSizes(QSize window, QSize screen)
{
    std::vector<int> result;
    for (const int size : kAnzeigegroessen) {
        // 100 skips the test, so the list is never empty, even on a screen smaller than the
        // window.
        if (size == 100 || fits(window, screen, size))
            result.push_back(size);
    }
    return result;
}

int keptSize(const QString& setting)
{
    bool number = false;
    const int size = setting.trimmed().toInt(&number);
    if (number
        && std::find(kAnzeigegroessen.begin(), kAnzeigegroessen.end(), size)
            != kAnzeigegroessen.end())
        return size;
    return 100;
}

int startSize(int kept, QSize window, QSize screen)
{
    int result = 100;
    for (const int size : fittingSizes(window, screen)) {
        // The list ascends, so the last match is the largest: kept 200 with 100, 125 and 150
        // fitting gives 150.
        if (size <= kept)
            result = size;
    }
    return result;
}

QByteArray scaleFactorFor(int size)
{
    if (size == 100)
        return {};
    return QByteArray::number(size / 100.0);
}

int readKeptSize()
{
    const QSettings settings = userSettings();
    return keptSize(settings.value(anzeigegroesseKey()).toString());
}

int runningSize()
{
    bool number = false;
    const double factor = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&number);
    // In binary, 1.15 * 100 falls just below 115, so truncating would give 114; lround gives 115.
    return number && factor > 0 ? static_cast<int>(std::lround(factor * 100)) : 100;
}

AnzeigegroesseMenu::AnzeigegroesseMenu(QMenu& viewMenu, QWidget& window)
    : QObject(&viewMenu)
    , m_window(window)
    , m_running(runningSize())
{
    viewMenu.addSeparator();
    m_menu = viewMenu.addMenu(QStringLiteral("Anzeige&größe"));
    m_menu->setObjectName(QStringLiteral("Anzeigegroesse"));
    auto* group = new QActionGroup(m_menu);
    group->setExclusive(true);
    const int kept = readKeptSize();
    for (const int size : kAnzeigegroessen) {
        QAction* item = m_menu->addAction(QStringLiteral("%1 %").arg(size));
        item->setObjectName(QStringLiteral("Anzeigegroesse%1").arg(size));
        item->setCheckable(true);
        item->setChecked(size == kept);
        item->setData(size);
        group->addAction(item);
        // triggered comes from the user's choice and not from setChecked, so moving the check mark
        // in offerFittingSizes does not overwrite the kept size.
        connect(item, &QAction::triggered, this,
            [size] { userSettings().setValue(anzeigegroesseKey(), size); });
        m_items.push_back(item);
    }
    m_menu->addSeparator();
    QAction* note = m_menu->addAction(QStringLiteral("(wirkt beim nächsten Start)"));
    note->setObjectName(QStringLiteral("AnzeigegroesseHinweis"));
    note->setEnabled(false);
    connect(m_menu, &QMenu::aboutToShow, this, &AnzeigegroesseMenu::offerFittingSizes);
}

void AnzeigegroesseMenu::offerFittingSizes()
{
    const QScreen* screen = m_window.screen();
    if (!screen)
        return;
    // Both in device pixels: the window's size at 100 %, which is its size in Qt's pixels at any
    // scale factor, and the screen's free area.
    const QSize window = m_window.frameGeometry().size();
    const QSize area = screen->availableGeometry().size() * screen->devicePixelRatio();
    const std::vector<int> offered = fittingSizes(window, area);
    QAction* running = nullptr;
    bool keptOffered = false;
    for (QAction* item : m_items) {
        const int size = item->data().toInt();
        const bool shown = std::find(offered.begin(), offered.end(), size) != offered.end();
        item->setVisible(shown);
        keptOffered |= shown && item->isChecked();
        // A factor outside the list, such as 1.75, matches no item; running then stays null and
        // the check mark is left as it is.
        if (size == m_running)
            running = item;
    }
    // A size kept from a larger screen is not offered here: the one in use is shown as chosen,
    // and the kept one comes back on that screen.
    if (!keptOffered && running)
        running->setChecked(true);
}
