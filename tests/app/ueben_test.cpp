// The window "Üben": opened by F6, a task at a pixel of the picture read, the fields typed as a
// student would and marked by Enter, the hint of the first wrong one, the solution as the
// Pixel-Lupe writes it, and the Lupe keeping the result back meanwhile (the checks and hints
// themselves are tested with the lesson layer).

#include "app/betrachter.h"
#include "app/lupe.h"
#include "app/schritt.h"
#include "app/ueben.h"
#include "model/operations.h"
#include "window_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <functional>

class UebenTest : public WindowTest {
protected:
    Ueben& openUeben() { return openWith(Qt::Key_F6, &ToolWindows::ueben); }
    static QString labelText(const Ueben& ueben, const QString& name)
    {
        return ueben.findChild<QLabel*>(name)->text();
    }
    static QString mark(const Ueben& ueben, std::size_t field)
    {
        return labelText(ueben, QStringLiteral("Marke%1").arg(field));
    }
    // Types the task's answers into its fields as a student would, the one at `wrongField`
    // (if any) as `wrong`, and presses Enter in the last field.
    static void answer(
        Ueben& ueben, std::optional<std::size_t> wrongField = std::nullopt, std::int64_t wrong = 0)
    {
        const Uebung& u = *ueben.lauf().uebung();
        const std::vector<QLineEdit*>& fields = ueben.fields();
        for (std::size_t i = 0; i < fields.size(); ++i) {
            fields[i]->clear();
            QTest::keyClicks(
                fields[i], QString::number(i == wrongField ? wrong : u.fields[i].answer));
        }
        QTest::keyClick(fields.back(), Qt::Key_Return);
    }
};

TEST_F(UebenTest, F6OpensItWithATaskOfTheSetAndEscHidesIt)
{
    const QAction* item = window->findChild<QAction*>(QStringLiteral("UebenZeigen"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::Key_F6));
    Ueben& ueben = openUeben();
    EXPECT_EQ(ueben.windowTitle(), QStringLiteral("Üben"));
    ASSERT_TRUE(ueben.lauf().uebung().has_value());
    EXPECT_EQ(ueben.findChild<QSpinBox*>(QStringLiteral("Aufgabensatz"))->value(), 1);
    // The first task of set 1 on the built-in photograph: an inner pixel, the filter as typed.
    const Uebung& u = *ueben.lauf().uebung();
    const AufgabenOrt first = aufgabenOrt(view().width(), view().height(), 1, 0);
    EXPECT_EQ(u.pixel, first.pixel);
    EXPECT_EQ(labelText(ueben, QStringLiteral("Aufgabe")), QString::fromStdString(u.heading));
    EXPECT_EQ(ueben.fields().size(), 13U);
    EXPECT_TRUE(ueben.fields().front()->hasFocus());
    // Tab goes through the fields in reading order.
    for (std::size_t i = 1; i < ueben.fields().size(); ++i) {
        press(Qt::Key_Tab);
        EXPECT_TRUE(ueben.fields()[i]->hasFocus()) << i;
    }

    // N and Ctrl+Enter pose the set's next tasks: an edge pixel, then a corner.
    press(Qt::Key_N);
    EXPECT_EQ(
        ueben.lauf().uebung()->pixel, aufgabenOrt(view().width(), view().height(), 1, 1).pixel);
    EXPECT_TRUE(ueben.fields().front()->text().isEmpty());
    press(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(ueben.lauf().uebung()->amRand);
    EXPECT_EQ(
        ueben.lauf().uebung()->pixel, aufgabenOrt(view().width(), view().height(), 1, 2).pixel);

    // Another set starts over at its own first task.
    ueben.findChild<QSpinBox*>(QStringLiteral("Aufgabensatz"))->setValue(36);
    EXPECT_EQ(
        ueben.lauf().uebung()->pixel, aufgabenOrt(view().width(), view().height(), 36, 0).pixel);

    press(Qt::Key_Escape);
    EXPECT_FALSE(ueben.isVisible());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(UebenTest, EnterMarksEveryFieldAndTheFirstWrongOneGetsItsHint)
{
    window->filterPanel().setBorderOption(0); // "Spiegeln": an edge pixel is computed too
    Ueben& ueben = openUeben();
    answer(ueben);
    for (std::size_t i = 0; i < ueben.fields().size(); ++i)
        EXPECT_EQ(mark(ueben, i), QStringLiteral("✓ richtig")) << i;
    EXPECT_EQ(labelText(ueben, QStringLiteral("Hinweis")), QStringLiteral("Alles richtig."));
    EXPECT_EQ(
        labelText(ueben, QStringLiteral("Bilanz")), QStringLiteral("1 von 1 Aufgabe richtig"));

    // The next task, its second product typed wrong: marked in colour and in words, with the
    // product's hint in the student's own numbers.
    press(Qt::Key_N);
    const Uebung& u = *ueben.lauf().uebung();
    ASSERT_EQ(u.fields.size(), 13U);
    const std::int64_t wrong = u.fields[1].answer + 10;
    answer(ueben, 1, wrong);
    EXPECT_EQ(mark(ueben, 1), QStringLiteral("✗ falsch"));
    EXPECT_EQ(mark(ueben, 0), QStringLiteral("✓ richtig"));
    EXPECT_NE(ueben.fields()[1]->palette().color(QPalette::Base),
        ueben.fields()[0]->palette().color(QPalette::Base));
    const QString hint = labelText(ueben, QStringLiteral("Hinweis"));
    const std::int64_t k = u.kernel[1];
    EXPECT_EQ(hint,
        QStringLiteral("%1 · %2 ist %3, nicht %4.")
            .arg(k < 0 ? QStringLiteral("(%1)").arg(k) : QString::number(k))
            .arg(u.read[1])
            .arg(u.fields[1].answer)
            .arg(wrong));
    EXPECT_EQ(
        labelText(ueben, QStringLiteral("Bilanz")), QStringLiteral("1 von 2 Aufgaben richtig"));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(UebenTest, TheLupeKeepsTheResultBackUntilTheSolutionWhichIsTheLupesLines)
{
    Lupe& lupe = openWith(Qt::Key_F2, &ToolWindows::lupe);
    QTest::mouseClick(window->I1, Qt::LeftButton, {}, QPoint(120, 45));
    ASSERT_TRUE(lupe.pinned());
    const QString lupeText
        = lupe.findChild<QPlainTextEdit*>(QStringLiteral("Rechenweg"))->toPlainText();
    ASSERT_FALSE(lupeText.contains(QStringLiteral("beim Üben verborgen")));

    // The first task is at the Lupe's pinned pixel, in the channel chosen (red at first).
    Ueben& ueben = openUeben();
    ASSERT_EQ(ueben.lauf().uebung()->pixel, (TPoint { 120, 45 }));
    const QString hidden
        = lupe.findChild<QPlainTextEdit*>(QStringLiteral("Rechenweg"))->toPlainText();
    EXPECT_TRUE(hidden.contains(QStringLiteral("\nRot: beim Üben verborgen\n")));
    EXPECT_TRUE(lupe.rechenweg().contains(QStringLiteral("Rot: beim Üben verborgen")));
    EXPECT_TRUE(hidden.contains(QStringLiteral("\nGrün: ")));

    activate(ueben);
    click(ueben.findChild<QPushButton*>(QStringLiteral("LoesungZeigen")));
    const QStringList lines = lupeText.split(QLatin1Char('\n'));
    EXPECT_EQ(ueben.findChild<QPlainTextEdit*>(QStringLiteral("Loesung"))->toPlainText(),
        lines[0] + QLatin1Char('\n') + lines[1]);
    EXPECT_EQ(
        lupe.findChild<QPlainTextEdit*>(QStringLiteral("Rechenweg"))->toPlainText(), lupeText);
    // The fields hold the solution.
    EXPECT_EQ(
        ueben.fields().back()->text().toLongLong(), ueben.lauf().uebung()->fields.back().answer);

    // A click in the view poses that pixel; hidden again. Hidden, the window hides nothing.
    QTest::mouseClick(window->I1, Qt::LeftButton, {}, QPoint(0, 1));
    EXPECT_EQ(ueben.lauf().uebung()->pixel, (TPoint { 0, 1 }));
    EXPECT_TRUE(lupe.findChild<QPlainTextEdit*>(QStringLiteral("Rechenweg"))
                    ->toPlainText()
                    .contains(QStringLiteral("beim Üben verborgen")));
    ueben.hide();
    EXPECT_FALSE(lupe.findChild<QPlainTextEdit*>(QStringLiteral("Rechenweg"))
                     ->toPlainText()
                     .contains(QStringLiteral("beim Üben verborgen")));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(UebenTest, TheStepWindowAndTheBetrachterKeepTheResultBackToo)
{
    Betrachter& betrachter = openWith(Qt::Key_F3, &ToolWindows::betrachter);
    const QPoint pointer(200, 150);
    QMouseEvent move(QEvent::MouseMove, QPointF(pointer),
        betrachter.canvas()->mapToGlobal(QPointF(pointer)), Qt::NoButton, Qt::NoButton,
        Qt::NoModifier);
    QApplication::sendEvent(betrachter.canvas(), &move);
    const std::optional<QPoint> p = betrachter.pixelAt(pointer);
    ASSERT_TRUE(p.has_value());
    const QString open = betrachter.statusText();
    ASSERT_FALSE(open.contains(QStringLiteral("verborgen")));

    Ueben& ueben = openUeben();
    ueben.poseAt(*p);
    ASSERT_EQ(ueben.lauf().uebung()->pixel, (TPoint { p->x(), p->y() }));
    EXPECT_EQ(betrachter.statusText(),
        open.left(open.lastIndexOf(QStringLiteral(": ")) + 2)
            + QStringLiteral("beim Üben verborgen"));

    // The step window's step at the task's pixel: the region placed there, one step on.
    SchrittFuerSchritt& schritt = openWith(Qt::Key_F5, &ToolWindows::schritt);
    schritt.pixelClicked(*p);
    ASSERT_EQ(schritt.region().topLeft(), *p);
    schritt.setChannel(std::nullopt); // all three
    schritt.step();
    const QString channel = QString::fromUtf8(
        kChannelNames[static_cast<std::size_t>(ueben.lauf().uebung()->channel)]);
    EXPECT_TRUE(
        schritt.rechenweg().contains(QStringLiteral("\n%1: beim Üben verborgen").arg(channel)))
        << schritt.rechenweg().toStdString();
    EXPECT_EQ(schritt.rechenweg().count(QStringLiteral("verborgen")), 1);

    ueben.showSolution();
    EXPECT_FALSE(schritt.rechenweg().contains(QStringLiteral("verborgen")));
    EXPECT_EQ(betrachter.statusText(), open);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(UebenTest, TasksOfTheMedianAndTheThresholdWhereTheyMadeTheViewOrAreChosen)
{
    window->filterPanel().setBorderOption(1); // "Erweitern"
    window->model().apply(*findOperation("median"));
    Ueben& ueben = openUeben();
    auto* verfahren = ueben.findChild<QComboBox*>(QStringLiteral("Verfahren"));
    EXPECT_EQ(verfahren->currentData().toString(), QStringLiteral("median"));
    EXPECT_EQ(ueben.lauf().uebung()->art, UebungsArt::Rangfolge);
    ASSERT_EQ(ueben.fields().size(), 10U);
    EXPECT_EQ(ueben.findChild<QLabel*>(QStringLiteral("Marke9"))->text(), QString());
    answer(ueben);
    EXPECT_EQ(labelText(ueben, QStringLiteral("Hinweis")), QStringLiteral("Alles richtig."));

    // The threshold at the same pixel: brightness and result, every channel kept back.
    const TPoint pixel = ueben.lauf().uebung()->pixel;
    verfahren->setCurrentIndex(verfahren->findData(QStringLiteral("schwelle")));
    EXPECT_EQ(ueben.lauf().uebung()->art, UebungsArt::Schwelle);
    EXPECT_EQ(ueben.lauf().uebung()->pixel, pixel);
    ASSERT_EQ(ueben.fields().size(), 2U);
    EXPECT_TRUE(ueben.fields()[0]->text().isEmpty());
    EXPECT_EQ(window->model().hiddenTask(), (HiddenTask { pixel, std::nullopt }));
    answer(ueben, 1, 128);
    EXPECT_EQ(mark(ueben, 0), QStringLiteral("✓ richtig"));
    EXPECT_EQ(mark(ueben, 1), QStringLiteral("✗ falsch"));
    EXPECT_TRUE(labelText(ueben, QStringLiteral("Hinweis")).contains(QStringLiteral("Schwelle")));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(UebenTest, ATaskFollowsTheEntriesAndAPictureItNoLongerLiesIn)
{
    Ueben& ueben = openUeben();
    ueben.poseAt(QPoint(300, 200));
    const std::string before = ueben.lauf().uebung()->settings;
    // The entries as typed make the task afresh at its pixel.
    window->SG1->setCell(0, 0, QStringLiteral("2"));
    EXPECT_EQ(ueben.lauf().uebung()->pixel, (TPoint { 300, 200 }));
    EXPECT_NE(ueben.lauf().uebung()->settings, before);
    EXPECT_EQ(ueben.lauf().uebung()->kernel[0], 2);
    // A typed entry that does not convert is named; the task stays.
    window->SG1->setCell(1, 0, QStringLiteral("x"));
    EXPECT_EQ(labelText(ueben, QStringLiteral("Hinweis")),
        QStringLiteral("'x' is not a valid integer value."));
    window->SG1->setCell(1, 0, QStringLiteral("-1"));

    // A smaller picture: the set's next task on it.
    load(writePicture(QStringLiteral("klein.bmp"), 7, 5,
        [](int x, int y) { return qRgb(30 * x, 40 * y, 7 * x + y); }));
    const TPoint p = ueben.lauf().uebung()->pixel;
    EXPECT_TRUE(p.x < 7 && p.y < 5);
    EXPECT_EQ(window->model().hiddenTask()->pixel, p);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(UebenTest, NoWindowGivesAnOpenTasksResultAwayUntilItsSolutionOrTheNextTask)
{
    // Red 10 + x + y but 100 at (3, 2), green 30, blue 40; the filter doubles the pixel, so the
    // task's result in red is 200, a number nothing else here comes to.
    load(writePicture(QStringLiteral("aufgabe.bmp"), 7, 5,
        [](int x, int y) { return qRgb(x == 3 && y == 2 ? 100 : 10 + x + y, 30, 40); }));
    setKernel({ "0", "0", "0", "0", "2", "0", "0", "0", "0" }, QStringLiteral("1"));
    click(window->D2); // the view holds the results; "Autozurücksetzen" reads the picture loaded
    const QPoint pixel(3, 2);
    const QRgb result = qRgb(200, 60, 80);
    ASSERT_EQ(pixelOf(view(), 3, 2), result);

    Lupe& lupe = openWith(Qt::Key_F2, &ToolWindows::lupe);
    lupe.showPixel(pixel, true);
    Betrachter& betrachter = openWith(Qt::Key_F3, &ToolWindows::betrachter);
    betrachter.merken(); // keeps the results as well
    SchrittFuerSchritt& schritt = openWith(Qt::Key_F5, &ToolWindows::schritt);
    schritt.setRegionSize(0); // 4 x 3 from (3, 2): its first step is the task's
    schritt.moveRegionTo(pixel);
    schritt.step();
    ASSERT_EQ(schritt.region().topLeft(), pixel);
    Ueben& ueben = openUeben();
    ueben.poseAt(pixel);
    ASSERT_EQ(window->model().hiddenTask(), (HiddenTask { { 3, 2 }, Channel::Rot }));

    const auto copied = [](QAbstractButton* kopieren) {
        QApplication::clipboard()->clear();
        click(kopieren);
        return QApplication::clipboard()->text();
    };
    // The Betrachter's status line with the pointer over the pixel, split as given.
    const auto status = [&betrachter](SplitPair pair) {
        betrachter.showSplit(pair);
        const QPointF at = betrachter.origin() + QPointF(3.5, 2.5) * betrachter.zoom();
        QMouseEvent move(QEvent::MouseMove, at, betrachter.canvas()->mapToGlobal(at), Qt::NoButton,
            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(betrachter.canvas(), &move);
        return betrachter.statusText();
    };
    const auto text = [](QWidget& window, const char* name) {
        return window.findChild<QPlainTextEdit*>(QLatin1String(name))->toPlainText();
    };
    struct Place {
        const char* name;
        std::function<QString()> text;
    };
    const Place places[] = {
        { "Lupe: Werte", [&] { return lupe.findChild<QLabel*>(QStringLiteral("Werte"))->text(); } },
        { "Lupe: Wie die Ansicht entstand", [&] { return text(lupe, "Entstehung"); } },
        { "Lupe: Nächster Filter", [&] { return text(lupe, "Rechenweg"); } },
        { "Lupe: Kopieren",
            [&] { return copied(lupe.findChild<QPushButton*>(QStringLiteral("Kopieren"))); } },
        { "Schritt für Schritt: Rechenweg", [&] { return schritt.rechenweg(); } },
        { "Schritt für Schritt: Kopieren",
            [&] { return copied(schritt.findChild<QPushButton*>(QStringLiteral("Kopieren"))); } },
        { "Betrachter: vorher | nachher", [&] { return status(SplitPair::VorherNachher); } },
        { "Betrachter: gemerkt | Ansicht", [&] { return status(SplitPair::GemerktAnsicht); } },
        { "Fenstertitel",
            [&] {
                QString titles;
                for (const QWidget* w : QApplication::topLevelWidgets())
                    titles += w->windowTitle() + QLatin1Char('\n');
                return titles;
            } },
    };
    // The result's number standing alone, not as a part of another number.
    const QRegularExpression number(QStringLiteral("(?<![0-9])200(?![0-9])"));
    // The result's colour painted: the main view shows it, the tool windows only on their own.
    const auto painted = [result](QWidget& window) {
        const QImage image = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if ((image.pixel(x, y) | 0xff000000u) == result)
                    return true;
            }
        }
        return false;
    };
    const auto expectShown = [&](bool shown) {
        for (const Place& place : places) {
            SCOPED_TRACE(place.name);
            const QString seen = place.text();
            EXPECT_FALSE(seen.isEmpty());
            // The window titles never name a result.
            EXPECT_EQ(seen.contains(number), shown && place.name != std::string("Fenstertitel"))
                << seen.toStdString();
        }
        EXPECT_EQ(painted(lupe), shown);
        EXPECT_EQ(painted(schritt), shown);
    };
    {
        SCOPED_TRACE("while the task is open");
        expectShown(false);
        EXPECT_TRUE(text(lupe, "Rechenweg")
                        .endsWith(QStringLiteral(
                            "Ob die Ansicht dieses Ergebnis zeigt: beim Üben verborgen.")));
        EXPECT_TRUE(copied(schritt.findChild<QPushButton*>(QStringLiteral("Kopieren")))
                        .endsWith(QStringLiteral("\nErgebnis bei (3, 2): beim Üben verborgen\n")));
    }
    {
        SCOPED_TRACE("after \"Lösung zeigen\"");
        ueben.showSolution();
        expectShown(true);
        EXPECT_TRUE(
            text(lupe, "Rechenweg").endsWith(QStringLiteral("Die Ansicht zeigt dieses Ergebnis.")));
    }
    {
        SCOPED_TRACE("with the next task posed elsewhere, and after the one at the pixel again");
        ueben.poseAt(pixel);
        expectShown(false);
        ueben.nextTask();
        ASSERT_TRUE(window->model().hiddenTask().has_value());
        ASSERT_NE(window->model().hiddenTask()->pixel, (TPoint { 3, 2 }));
        expectShown(true);
    }
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(UebenTest, AtTheTasksPixelTheBetrachterShowsTheValuesOfThePictureTheTaskReadsAlone)
{
    // A press made the view and "Merken" kept it; sicherung is what the task reads with
    // "Autozurücksetzen", the view without it (the task is made afresh on it).
    click(window->D2);
    Betrachter& betrachter = openWith(Qt::Key_F3, &ToolWindows::betrachter);
    betrachter.merken();
    Ueben& ueben = openUeben();
    const QPoint pixel(200, 150);
    ueben.poseAt(pixel);
    betrachter.showActualSize();
    const auto status = [&](SplitPair pair) {
        betrachter.showSplit(pair);
        // The point of the canvas that shows the pixel, near where 1:1 puts it.
        QPointF at = betrachter.origin() + QPointF(pixel);
        for (const QPoint by : { QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), QPoint(1, 1) }) {
            if (betrachter.pixelAt(at.toPoint() + by) == pixel) {
                at = QPointF(at.toPoint() + by);
                break;
            }
        }
        EXPECT_EQ(betrachter.pixelAt(at.toPoint()), pixel);
        QMouseEvent move(QEvent::MouseMove, at, betrachter.canvas()->mapToGlobal(at), Qt::NoButton,
            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(betrachter.canvas(), &move);
        return betrachter.statusText().split(QLatin1Char('\n')).last();
    };
    struct Case {
        bool autoReset;
        SplitPair pair;
        const char* left;
        bool leftKept;
    };
    const Case cases[] = {
        { true, SplitPair::VorherNachher, "vorher", false },
        { true, SplitPair::GemerktAnsicht, "gemerkt", true },
        { false, SplitPair::VorherNachher, "vorher", true },
        // Kept from the view, it is the very picture the task reads now.
        { false, SplitPair::GemerktAnsicht, "gemerkt", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.left) + (c.autoReset ? " with" : " without") + " reset");
        window->CB1->setChecked(c.autoReset);
        ASSERT_EQ(window->model().autoReset(), c.autoReset);
        ASSERT_EQ(window->model().hiddenTask()->pixel, (TPoint { 200, 150 }));
        const QString line = status(c.pair);
        const QString left = QString::fromUtf8(c.left) + QStringLiteral(": ");
        ASSERT_TRUE(line.startsWith(left)) << line.toStdString();
        EXPECT_EQ(line.startsWith(left + QStringLiteral("beim Üben verborgen   ")), c.leftKept)
            << line.toStdString();
        // The view may hold the result whatever it reads.
        EXPECT_TRUE(line.endsWith(QStringLiteral(": beim Üben verborgen"))) << line.toStdString();
    }
    ueben.showSolution();
    EXPECT_FALSE(status(SplitPair::GemerktAnsicht).contains(QStringLiteral("verborgen")));
    EXPECT_TRUE(messages.isEmpty());
}
