// The operation handlers as wired to their controls: what each button, the Enter key and a preset
// do to the view, compared with the operation run on a copy of the saved picture.

#include "ops/colour.h"
#include "ops/filter.h"
#include "ops/geometry.h"
#include "ops/presets.h"
#include "window_fixture.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QToolButton>

class HandlersTest : public WindowTest {
protected:
    // A copy of the saved picture with an operation applied.
    TBitmap savedWith(const std::function<void(TBitmap&)>& operation)
    {
        TBitmap copy;
        copy.assign(window->savedPicture());
        operation(copy);
        return copy;
    }
    // The view holds the expected picture, and the panel shows it.
    void expectView(const TBitmap& expected)
    {
        ASSERT_EQ(view().width(), expected.width());
        ASSERT_EQ(view().height(), expected.height());
        EXPECT_TRUE(imageOf(view()) == imageOf(expected));
        const QImage panel = shownPanel();
        for (const QPoint p :
            { QPoint(0, 0), QPoint(200, 300), QPoint(expected.width() - 1, expected.height() - 1) })
            EXPECT_EQ(shownPixel(panel, p.x(), p.y()), pixelOf(expected, p.x(), p.y()));
    }
    void untickAutomaticReset()
    {
        QTest::mouseClick(window->CB1, Qt::LeftButton);
        ASSERT_FALSE(window->CB1->isChecked());
    }
    static Kernel kernelOf(const Vorgabe& vorgabe)
    {
        Kernel kernel {};
        for (std::size_t i = 0; i < 9; ++i)
            kernel[i] = vorgabe.werte[i];
        return kernel;
    }
};

TEST_F(HandlersTest, EveryOperationButtonRunsItsOperationOnAFreshCopy)
{
    struct Case {
        const char* button;
        std::function<void(TBitmap&)> operation;
    };
    const Case cases[] = {
        { "D4", graustufen },
        { "D8", mittelwert },
        { "D6", [](TBitmap& b) { helligkeit(b, b, 15); } },
        { "D7", [](TBitmap& b) { kontrast(b, 55); } },
        { "D9", sepia },
        { "D11", nurRot },
        { "D12", nurGruen },
        { "D13", nurBlau },
        { "D14", tauscheRG },
        { "D15", tauscheRB },
        { "D10", tauscheGB },
        { "D16", invertiereR },
        { "D17", invertiereG },
        { "D18", invertiereB },
        { "D5",
            [](TBitmap& b) {
                b.setPixelFormat(PixelFormat::Bit32);
                invertieren(b);
            } },
        { "S1", spiegelnHorizontal },
        { "S2", spiegelnVertikal },
        { "S3", drehen },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // Twice: with automatic reset the second press shows the same picture as the first.
        for (int press = 0; press < 2; ++press) {
            click(window->findChild<QAbstractButton*>(QLatin1String(c.button)));
            expectView(savedWith(c.operation));
        }
    }
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(HandlersTest, BrightnessAndContrastButtonsApplyFifteenAndFiftyFiveWhateverIsKept)
{
    // Other amounts kept for the menu items, as their dialogs leave them.
    Model& model = window->model();
    model.setParameterValue(*findOperation("helligkeit"), 0, std::int64_t { -80 });
    model.setParameterValue(*findOperation("kontrast"), 0, std::int64_t { 200 });
    click(window->D6);
    expectView(savedWith([](TBitmap& b) { helligkeit(b, b, 15); }));
    click(window->D7);
    expectView(savedWith([](TBitmap& b) { kontrast(b, 55); }));
    // The menu item's run applies the amount kept.
    model.apply(*findOperation("helligkeit"));
    expectView(savedWith([](TBitmap& b) { helligkeit(b, b, -80); }));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(HandlersTest, FilterReadsGridFactorAndBorderOption)
{
    const Kernel kernel { 0, 1, 0, 2, -3, 0, 0, 0, 4 };
    setKernel({ "0", "1", "0", "2", "-3", " 0", "0", "$0", "4" }, "65539");
    window->filterPanel().setBorderOption(0);
    click(window->D2);
    expectView(savedWith([&](TBitmap& b) { filtern(BorderOption::Spiegeln, kernel, 3, b); }));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(HandlersTest, BadTextStopsTheFilterWithTheViewAsTheResetLeftIt)
{
    struct Case {
        QStringList cells;
        QString factor;
        QString shown;
    };
    const QStringList good { "1", "1", "1", "1", "1", "1", "1", "1", "1" };
    QStringList twoBad = good;
    twoBad[2] = QStringLiteral("5 ");
    twoBad[3] = QStringLiteral("x");
    QStringList emptyCell = good;
    emptyCell[8] = QString();
    const Case cases[] = {
        { twoBad, "9", QStringLiteral("'5 ' is not a valid integer value.") },
        { emptyCell, "x", QStringLiteral("'' is not a valid integer value.") },
        { good, "0x", QStringLiteral("'0x' is not a valid integer value.") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        messages.clear();
        click(window->D5); // the view now differs from the saved picture
        setKernel(c.cells, c.factor);
        click(window->D2);
        EXPECT_EQ(messages, QStringList { c.shown });
        expectView(window->savedPicture());
        EXPECT_EQ(window->SG1->cell(2, 0), c.cells[2]);
    }

    // Unticked, the view keeps what the operation before had made of it.
    untickAutomaticReset();
    messages.clear();
    click(window->D5);
    const TBitmap inverted = savedWith([](TBitmap& b) {
        b.setPixelFormat(PixelFormat::Bit32);
        invertieren(b);
    });
    click(window->D2);
    EXPECT_EQ(messages.size(), 1);
    expectView(inverted);
}

TEST_F(HandlersTest, PresetFillsGridAndFactorAndApplies)
{
    const int scharr = 9;
    window->filterPanel().setBorderOption(1);
    choosePreset(scharr);
    QStringList grid;
    for (int i = 0; i < 9; ++i)
        grid << window->SG1->cell(i % 3, i / 3);
    EXPECT_EQ(grid, QStringList({ "3", "0", "-3", "10", "0", "-10", "3", "0", "-3" }));
    EXPECT_EQ(window->Edit1->text(), QStringLiteral("1"));
    EXPECT_EQ(window->C1->currentText(), QStringLiteral("Scharr-Operator"));
    expectView(savedWith(
        [&](TBitmap& b) { filtern(BorderOption::Erweitern, kernelOf(vorgaben[scharr]), 1, b); }));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(HandlersTest, TypingIntoThePresetFieldAppliesNothing)
{
    click(window->D5);
    const QImage inverted = imageOf(view());
    window->C1->setFocus(Qt::OtherFocusReason);
    window->C1->lineEdit()->selectAll();
    QTest::keyClicks(nullptr, QStringLiteral("Rechteck-Filter"));
    // Leaving the field with a text that names an item is no choice either.
    window->Edit1->setFocus(Qt::OtherFocusReason);
    EXPECT_TRUE(imageOf(view()) == inverted);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(HandlersTest, UntickedOperationsAccumulate)
{
    untickAutomaticReset();
    const int rechteck = 10;
    const auto blur = [&](TBitmap& b) {
        filtern(BorderOption::Ignorieren, kernelOf(vorgaben[rechteck]), 9, b);
    };
    // Choosing the same preset again applies it again.
    choosePreset(rechteck);
    choosePreset(rechteck);
    expectView(savedWith([&](TBitmap& b) {
        blur(b);
        blur(b);
    }));

    click(window->D3);
    click(window->D6);
    click(window->D6);
    expectView(savedWith([](TBitmap& b) { helligkeit(b, b, 30); }));

    // Ticked again, the next operation starts from the saved picture.
    QTest::mouseClick(window->CB1, Qt::LeftButton);
    click(window->D6);
    expectView(savedWith([](TBitmap& b) { helligkeit(b, b, 15); }));
    EXPECT_TRUE(messages.isEmpty());
}
