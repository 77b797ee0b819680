/*
 * Turns a worksheet into an A4 PDF in two passes. The first builds a list of blocks, each with a
 * height in millimetres and a closure that can paint it later, and deals them out to pages; the
 * second paints page by page, when the total for the footer is known. Drawing goes through one
 * Sheet, which converts millimetres to the PDF's units on a shared painter. The closures refer to
 * the worksheet, the tasks and the filtered picture instead of copying them, so these must live
 * until the last page is painted.
 */
#include "app/arbeitsblatt.h"

#include "image/error.h"
#include "lesson/schritt.h"
#include "ops/explain.h"
#include "ops/measure.h"

#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>

QString channelName(Channel channel)
{
    // The enumerator's value is the index, so Channel and kChannelNames must keep the same order.
    return QString::fromUtf8(kChannelNames[static_cast<std::size_t>(channel)]);
}

namespace {

// Page geometry in millimetres: A4 portrait within 15 mm margins, the footer at the bottom.
constexpr double kMargin = 15;
// 180 mm remain across, and 267 mm down by the same sum; positions are counted from the corner
// inside the margins.
constexpr double kWidth = 210 - 2 * kMargin;
constexpr double kHeight = 297 - 2 * kMargin;
constexpr double kFooter = 6;
constexpr int kResolution = 1200; // the PDF's units an inch
constexpr int kImageDpi = 200; // no finer, so that a large photograph stays a small file

// The columns of a task: the neighbourhood, the products, and the three fields.
constexpr double kValueCell = 15;
// The columns depend on each other: the values end at 3 * 15 = 45, the products run from 54 to 54
// + 3 * 19 = 111, the labels start at 118, and the fields fill 140 to 180. Widening a cell means
// moving what lies to its right.
constexpr double kProductX = 54;
constexpr double kProductCell = 19;
constexpr double kFieldLabelX = 118;
constexpr double kFieldX = 140;
constexpr double kFieldHeight = 7.5;
constexpr double kRowHeight = 9;

const QString kFontFamily = QStringLiteral("DejaVu Sans");
const QColor kShade(218, 218, 218);
const QColor kMarkColour(200, 0, 0);

// The picture as the PDF embeds it: shrunk by area averaging to the resolution it is printed at,
// or enlarged by whole pixels so that a viewer does not blur them. `lossless` tells which.
QImage embeddedImage(const TBitmap& picture, QSizeF printedMm, bool& lossless)
{
    const int width = picture.width();
    const int height = picture.height();
    // Pixels needed across the printed width, at least one. An 800 x 600 picture printed 62.67 mm
    // wide needs 493.4, so 494.
    const int wanted
        = std::max(1, static_cast<int>(std::ceil(printedMm.width() / 25.4 * kImageDpi)));
    TBitmap shown = picture;
    lossless = width <= wanted;
    if (!lossless) {
        // The height follows the same ratio, 600 * 494 / 800 = 370.5, rounded to 371. The clamp
        // keeps a very flat picture at one row or more and stops rounding from exceeding the
        // source.
        const int outHeight = std::clamp(
            static_cast<int>(std::lround(static_cast<double>(height) * wanted / width)), 1, height);
        shown = reduce(picture, wanted, outHeight, TRect { 0, 0, wanted, outHeight });
    }
    QImage image(shown.width(), shown.height(), QImage::Format_RGB888);
    for (int y = 0; y < shown.height(); ++y) {
        const std::uint8_t* source = shown.constScanLine(y);
        std::uint8_t* target = image.scanLine(y);
        for (int x = 0; x < shown.width(); ++x, source += shown.bytesPerPixel(), target += 3) {
            // The bitmap holds blue first while Format_RGB888 wants red first, so the outer two
            // bytes change places. Stepping the source by bytesPerPixel skips any further byte a
            // pixel may have.
            target[0] = source[2];
            target[1] = source[1];
            target[2] = source[0];
        }
    }
    if (lossless) {
        // Whole-number division keeps all source pixels equally large: 100 pixels with 494 wanted
        // gives 4, so the image becomes 400 wide. A picture between half the wanted width and the
        // full width keeps its size. The inner max guards the division against a width of zero.
        const int times = std::max(1, wanted / std::max(1, width));
        image = image.scaled(
            width * times, height * times, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    return image;
}

// Painting in millimetres from the top-left of the printable area.
class Sheet {
public:
    explicit Sheet(QPainter& painter)
        : m_painter(painter)
    {
    }

    // An inch is 25.4 mm and kResolution units, so 25.4 mm becomes 1200. The writer must be set to
    // the same resolution or the whole layout changes size.
    static double units(double mm) { return mm * kResolution / 25.4; }
    static QRectF rect(double x, double y, double w, double h)
    {
        return { units(x), units(y), units(w), units(h) };
    }

    QPainter& painter() { return m_painter; }

    void useFont(double points, bool bold = false)
    {
        QFont font(kFontFamily);
        font.setPointSizeF(points);
        font.setBold(bold);
        // Any letter spacing turns off ligatures, which a reader would copy as one character
        // ("ﬁ"), so that "gefiltert" could not be found; this one moves nothing visibly.
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.05);
        m_painter.setFont(font);
    }

    // The height of a text wrapped at `width`, in millimetres.
    double height(double width, const QString& text, double points, bool bold = false)
    {
        useFont(points, bold);
        // The box is 1000 mm tall so that only the width limits the text. Measuring needs the
        // painter's current font, hence useFont first; blocks rely on this figure to reserve space
        // before anything is drawn.
        const QRectF box = m_painter.boundingRect(
            rect(0, 0, width, 1000), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
        return box.height() * 25.4 / kResolution;
    }

    // A text wrapped at `width`; returns its height.
    double paragraph(double x, double y, double width, const QString& text, double points,
        bool bold = false, QColor colour = Qt::black)
    {
        // Measuring also sets the font that drawText uses below. The box gets 1 mm more than the
        // measured height so that rounding does not clip the last line; the returned height leaves
        // that slack out.
        const double h = height(width, text, points, bold);
        m_painter.setPen(colour);
        m_painter.drawText(
            rect(x, y, width, h + 1), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
        return h;
    }

    // A line of text in a box; one wider than the box is set smaller to fit rather than cut, so
    // that a source note or a long number under a large picture stays whole.
    void text(QRectF mm, const QString& text, double points, int flags, bool bold = false,
        QColor colour = Qt::black)
    {
        constexpr double kPadding = 0.5; // mm either side
        const QRectF box = rect(mm.x(), mm.y(), mm.width(), mm.height());
        const double room = units(mm.width() - 2 * kPadding);
        useFont(points, bold);
        // Each round scales the font by the ratio of room to width and takes 2 % more off: 10
        // points at 12.5 mm with 10 mm of room become 10 * 0.8 * 0.98 = 7.84. Glyph widths do not
        // shrink exactly with the point size, so the result is measured again, with at most three
        // reductions. A box narrower than its padding skips the loop, which avoids negative font
        // sizes.
        for (int attempt = 0; attempt < 3 && room > 0; ++attempt) {
            const double wide = m_painter.boundingRect(box, flags | Qt::TextDontClip, text).width();
            if (wide <= room)
                break;
            points *= room / wide * 0.98;
            useFont(points, bold);
        }
        m_painter.setPen(colour);
        m_painter.drawText(box, flags, text);
    }

    void frame(QRectF mm, double penMm, QColor fill = Qt::transparent)
    {
        m_painter.setPen(QPen(Qt::black, units(penMm)));
        m_painter.setBrush(fill == Qt::transparent ? QBrush(Qt::NoBrush) : QBrush(fill));
        m_painter.drawRect(rect(mm.x(), mm.y(), mm.width(), mm.height()));
        // The brush stays set on the shared painter, so it is cleared here to keep later shapes
        // from being filled.
        m_painter.setBrush(Qt::NoBrush);
    }

    void line(double x1, double y1, double x2, double y2, double penMm)
    {
        m_painter.setPen(QPen(Qt::black, units(penMm)));
        m_painter.drawLine(QPointF(units(x1), units(y1)), QPointF(units(x2), units(y2)));
    }

    // A 3x3 table; a row with a note anywhere sets its texts higher, so that one row of text
    // stays on one line for a reader that extracts it.
    void table(double x, double y, double cell, const Table& cells, double points)
    {
        for (int row = 0; row < 3; ++row) {
            bool noted = false;
            // The whole row is checked before any cell is drawn, because one note moves the texts
            // of all three cells.
            for (int col = 0; col < 3; ++col)
                noted |= !cells[static_cast<std::size_t>(row * 3 + col)].note.empty();
            for (int col = 0; col < 3; ++col) {
                const Cell& c = cells[static_cast<std::size_t>(row * 3 + col)];
                const QRectF box(x + col * cell, y + row * kRowHeight, cell, kRowHeight);
                frame(box, c.marked ? 0.6 : 0.25, c.shaded ? kShade : Qt::transparent);
                // With 9 mm rows the text gets the upper 5.58 mm and the note starts at 5.04 mm
                // and ends at 8.64 mm. The boxes overlap slightly, but each text is centred in its
                // own.
                const double textHeight = noted ? kRowHeight * 0.62 : kRowHeight;
                text(QRectF(box.x(), box.y() + (noted ? 0.4 : 0), cell, textHeight),
                    QString::fromStdString(c.text), points, Qt::AlignCenter, c.marked);
                if (!c.note.empty())
                    text(QRectF(box.x(), box.y() + kRowHeight * 0.56, cell, kRowHeight * 0.4),
                        QString::fromStdString(c.note), 6.5, Qt::AlignCenter, false,
                        QColor(60, 60, 60));
            }
        }
    }

private:
    QPainter& m_painter;
};

// A part of a page: its height, whether it starts a page, and how it paints itself at y.
struct Block {
    // In millimetres and with the gap below included: pagination adds these figures up without
    // painting.
    double height = 0;
    bool newPage = false;
    // Called only after all blocks have been placed, so whatever it captures by reference must
    // still exist then. The y it receives is the block's top on its page.
    std::function<void(Sheet&, double y)> paint;
};

void paintPicture(Sheet& sheet, QRectF box, const TBitmap& picture, const QString& caption,
    const std::vector<Task>& tasks)
{
    constexpr double kCaption = 5;
    sheet.text(QRectF(box.x(), box.y(), box.width(), kCaption), caption, 9,
        Qt::AlignLeft | Qt::AlignVCenter);
    // Room for the ring around a pixel at the picture's edge.
    constexpr double kInset = 2;
    const QRectF area = QRectF(box.x(), box.y() + kCaption, box.width(), box.height() - kCaption)
                            .adjusted(kInset, kInset, -kInset, -kInset);
    // Millimetres for one picture pixel. The smaller ratio makes the picture fit both ways without
    // distortion; in an area of 83 x 47 mm an 800 x 600 picture gets min(0.104, 0.078), so its
    // height decides. Spare room is left at the right or below.
    const double scale = std::min(area.width() / picture.width(), area.height() / picture.height());
    const QRectF shown(area.x(), area.y(), picture.width() * scale, picture.height() * scale);
    bool lossless = false;
    const QImage image = embeddedImage(picture, shown.size(), lossless);
    QPainter& painter = sheet.painter();
    // Without this hint Qt may store the image as JPEG, which would smear the hard edges of
    // enlarged pixels. The hint stays on the painter, so it is set both ways, for each picture.
    painter.setRenderHint(QPainter::LosslessImageRendering, lossless);
    painter.drawImage(Sheet::rect(shown.x(), shown.y(), shown.width(), shown.height()), image);
    sheet.frame(shown, 0.2);

    // Each task's pixel in a ring with its number beside it, kept inside the picture.
    constexpr double kLabel = 3.6;
    // Half a pixel plus 0.8 mm puts the ring around the pixel when pixels print large: 5 mm each
    // gives 3.3 mm. Tiny pixels would make the ring unreadable, so it has at least 1.6 mm; the
    // upper bound is 4 mm.
    const double radius = std::clamp(scale * 0.5 + 0.8, 1.6, 4.0);
    for (const Task& task : tasks) {
        // Adding 0.5 aims at the middle of the pixel instead of its top-left corner.
        const QPointF centre(
            shown.x() + (task.pixel.x + 0.5) * scale, shown.y() + (task.pixel.y + 0.5) * scale);
        painter.setBrush(Qt::NoBrush);
        // The wider white ring is drawn first and shows on both sides of the red one, so the mark
        // stands out on dark, light and red areas alike. Swapping the two would hide the red.
        for (const auto& [colour, width] :
            { std::pair { QColor(Qt::white), 0.9 }, std::pair { kMarkColour, 0.45 } }) {
            painter.setPen(QPen(colour, Sheet::units(width)));
            painter.drawEllipse(QPointF(Sheet::units(centre.x()), Sheet::units(centre.y())),
                Sheet::units(radius), Sheet::units(radius));
        }
        // The number goes to the upper right of the ring. Where it would leave the picture it
        // changes to the left or moves below, each direction on its own, so a pixel in the
        // top-right corner has its label at the lower left.
        double lx = centre.x() + radius + 0.4;
        double ly = centre.y() - radius - kLabel + 0.6;
        if (lx + kLabel > shown.right())
            lx = centre.x() - radius - 0.4 - kLabel;
        if (ly < shown.top())
            ly = centre.y() + radius - 0.6;
        // Catches pictures too small for either side. The max keeps the upper bound from falling
        // below the lower one, which std::clamp does not allow, when the picture is narrower than
        // the label.
        lx = std::clamp(lx, shown.left(), std::max(shown.left(), shown.right() - kLabel));
        ly = std::clamp(ly, shown.top(), std::max(shown.top(), shown.bottom() - kLabel));
        const QRectF label(lx, ly, kLabel, kLabel);
        sheet.frame(label, 0.25, Qt::white);
        sheet.text(label, QString::number(task.number), 7, Qt::AlignCenter, true);
    }
}

// The three fields right of the tables, empty or filled; one without a label is left out.
void paintFields(Sheet& sheet, double y, const Task& task, bool filled)
{
    const QString values[3] = { filled ? QString::fromStdString(task.sum) : QString(),
        filled ? QString::fromStdString(task.quotient) : QString(),
        filled ? QString::fromStdString(task.result) : QString() };
    // Spreads three 7.5 mm fields over the 27 mm of the table beside them: (27 - 22.5) / 2 = 2.25,
    // so they start at 0, 9.75 and 19.5 and the last ends level with the table.
    const double gap = (3 * kRowHeight - 3 * kFieldHeight) / 2;
    for (int i = 0; i < 3; ++i) {
        const QString label = QString::fromStdString(task.fieldLabels[static_cast<std::size_t>(i)]);
        // A field that is left out keeps its place empty, since top is computed from i; the others
        // do not move up.
        if (label.isEmpty())
            continue;
        const double top = y + i * (kFieldHeight + gap);
        sheet.text(QRectF(kFieldLabelX, top, kFieldX - kFieldLabelX - 2, kFieldHeight), label, 10,
            Qt::AlignRight | Qt::AlignVCenter, i == 2);
        const QRectF field(kFieldX, top, kWidth - kFieldX, kFieldHeight);
        sheet.frame(field, i == 2 ? 0.5 : 0.25);
        if (!values[i].isEmpty())
            sheet.text(field, values[i], 10, Qt::AlignCenter, i == 2);
    }
}

constexpr double kTaskHeading = 7;
constexpr double kTableCaption = 5;

// A task's tables and fields from y: the neighbourhood, the products and the three fields.
void paintTables(Sheet& sheet, double y, const Task& task, Channel channel, bool solved)
{
    sheet.text(QRectF(0, y, kProductX - 2, kTableCaption),
        QString::fromStdString(valuesCaption(channel)), 9, Qt::AlignLeft | Qt::AlignVCenter);
    sheet.text(QRectF(kProductX, y, 3 * kProductCell, kTableCaption),
        QString::fromStdString(task.productsCaption), 9, Qt::AlignLeft | Qt::AlignVCenter);
    y += kTableCaption;
    sheet.table(0, y, kValueCell, task.values, 10);
    // A copy, because the same task is painted again with its answers on the solutions pages.
    Table products = task.products;
    if (!solved) {
        // Texts and notes go, so that no answer reaches the pupil's page, not even as searchable
        // text; the shading stays.
        for (Cell& cell : products)
            cell = Cell { {}, {}, cell.shaded, false };
    }
    sheet.table(kProductX, y, kProductCell, products, 10);
    paintFields(sheet, y, task, solved);
}

// Page 1's head: title, name and date, the pictures, the filter.
Block headBlock(Sheet& sheet, const Arbeitsblatt& blatt, const QString& title,
    const std::vector<Task>& tasks, const TBitmap& after)
{
    const FilterSettings& s = blatt.settings;
    // Heights are measured here with the same widths, sizes and weights that the closure paints
    // with. Changing one of them in only one place makes the text run into what follows or leaves
    // a hole.
    const double titleHeight = sheet.height(kWidth, title, 16, true);
    QStringList paragraphs;
    for (const std::string& p : filterParagraphs(blatt, tasks))
        paragraphs << QString::fromStdString(p);

    // The median has no matrix beside its text; the edge strength two, Sobel x and y.
    const double kTextX = blatt.operation == WalkOperation::Median ? 0
        : blatt.operation == WalkOperation::Kantenstaerke          ? 46
                                                                   : 40;
    // The text takes what the matrices leave: one matrix of 11 mm cells ends at 33 with the text
    // at 40, and two of 7 mm cells end at 22 + 21 = 43 with the text at 46.
    const double kTextWidth = kWidth - kTextX;
    constexpr double kTextPoints = 9;
    constexpr double kParagraphGap = 0.8;
    double textHeight = 0;
    for (const QString& p : paragraphs)
        textHeight += sheet.height(kTextWidth, p, kTextPoints) + kParagraphGap;
    constexpr double kNameLine = 10;
    constexpr double kPictures = 58;
    const double filterHeight = std::max(5.0 + 3 * 7.0, textHeight);
    const double height = titleHeight + 2 + kNameLine + kPictures + 4 + filterHeight + 4;

    // The worksheet, tasks and filtered picture are held by reference, while the strings and
    // measures local to this function are copied, as they are gone when the block is painted.
    return Block { height, false,
        [&blatt, &tasks, &after, title, titleHeight, paragraphs, s, kTextX, kTextWidth](
            Sheet& sh, double y) {
            sh.paragraph(0, y, kWidth, title, 16, true);
            y += titleHeight + 2;
            sh.text(
                QRectF(0, y, 14, 7), QStringLiteral("Name:"), 10, Qt::AlignLeft | Qt::AlignBottom);
            sh.line(14, y + 6.5, 110, y + 6.5, 0.25);
            sh.text(QRectF(118, y, 15, 7), QStringLiteral("Datum:"), 10,
                Qt::AlignLeft | Qt::AlignBottom);
            sh.line(133, y + 6.5, kWidth, y + 6.5, 0.25);
            y += kNameLine;

            const double half = (kWidth - 6) / 2;
            paintPicture(sh, QRectF(0, y, half, kPictures - 2), blatt.before,
                QStringLiteral("vorher (%1 × %2 Pixel)")
                    .arg(blatt.before.width())
                    .arg(blatt.before.height()),
                tasks);
            paintPicture(sh, QRectF(half + 6, y, half, kPictures - 2), after,
                blatt.operation == WalkOperation::Filter
                    ? QStringLiteral("nachher (mit dem Filter)")
                    : QStringLiteral("nachher – %1")
                          .arg(QString::fromStdString(WalkController::caption(blatt.operation))),
                tasks);
            y += kPictures + 4;

            // Takes y by value after it has been moved past the pictures, so the matrices and the
            // text start at the same height. The nine weights fill the table row by row.
            const auto matrix
                = [&sh, y](double x, double cell, const QString& caption, const Kernel& weights) {
                      sh.text(QRectF(x, y, 3 * cell, 5), caption, 9.5,
                          Qt::AlignLeft | Qt::AlignVCenter, true);
                      Table kernel;
                      for (std::size_t i = 0; i < 9; ++i)
                          kernel[i].text = std::to_string(weights[i]);
                      sh.table(x, y + 5, cell, kernel, 10);
                  };
            if (readsKernel(blatt.operation)) {
                matrix(0, 11, QStringLiteral("Matrix"), s.kernel);
            } else if (blatt.operation == WalkOperation::Kantenstaerke) {
                matrix(0, 7, QStringLiteral("Sobel x"), kSobelX);
                matrix(22, 7, QStringLiteral("Sobel y"), kSobelY);
            }
            double ty = y;
            for (const QString& p : paragraphs)
                ty += sh.paragraph(kTextX, ty, kTextWidth, p, kTextPoints) + kParagraphGap;
        } };
}

Block taskBlock(const Task& task, Channel channel)
{
    // 7 + 5 + 27 + 4 = 43 mm for each task, so a page with 261 mm above its footer takes six of
    // them when nothing else is on it.
    return Block { kTaskHeading + kTableCaption + 3 * kRowHeight + 4, false,
        [&task, channel](Sheet& sh, double y) {
            sh.text(QRectF(0, y, kWidth, kTaskHeading), QString::fromStdString(task.heading), 11,
                Qt::AlignLeft | Qt::AlignVCenter, true);
            paintTables(sh, y + kTaskHeading, task, channel, false);
        } };
}

Block solutionsHeading()
{
    // The flag makes the solutions begin on a fresh page whatever room is left, so they can be
    // held back when the tasks are handed out.
    return Block { 12, true, [](Sheet& sh, double y) {
                      sh.paragraph(0, y, kWidth, QStringLiteral("Lösungen"), 16, true);
                  } };
}

Block solutionBlock(Sheet& sheet, const Task& task, Channel channel)
{
    constexpr double kLupePoints = 8.5;
    // The lines wrap, so their height depends on the text. It is measured once and captured, and
    // the tables are placed below the same figure that the block's height contains.
    const double lupeHeight
        = sheet.height(kWidth, QString::fromStdString(task.lupeLines), kLupePoints);
    return Block { kTaskHeading + lupeHeight + 2 + kTableCaption + 3 * kRowHeight + 6, false,
        [&task, channel, lupeHeight](Sheet& sh, double y) {
            sh.text(QRectF(0, y, kWidth, kTaskHeading), QString::fromStdString(task.heading), 11,
                Qt::AlignLeft | Qt::AlignVCenter, true);
            y += kTaskHeading;
            sh.paragraph(0, y, kWidth, QString::fromStdString(task.lupeLines), kLupePoints);
            paintTables(sh, y + lupeHeight + 2, task, channel, true);
        } };
}

} // namespace

void writePdf(const Arbeitsblatt& blatt, const QString& fileName, SaveSync sync)
{
    // The tasks, the check for fonts and the filtered picture come before saving starts, so an
    // exception from them leaves an existing file untouched.
    const std::vector<Task> tasks = makeTasks(blatt);
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throw AppError("A worksheet needs a QGuiApplication for its fonts");
    const TBitmap after = filtered(blatt);
    const QString title = QString::fromStdString(titleOf(blatt));

    saveFileAtomically(fileName, QStringLiteral("Cannot save worksheet %1").arg(fileName), sync,
        [&](QIODevice& file) {
            QPdfWriter writer(&file);
            writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                QMarginsF(kMargin, kMargin, kMargin, kMargin), QPageLayout::Millimeter));
            // Set before the painter begins, and with the constant that Sheet::units converts by.
            writer.setResolution(kResolution);
            writer.setTitle(title);
            writer.setCreator(QStringLiteral("Farblabor " FARBLABOR_VERSION));
            // Declared after the writer, so it is destroyed first if an exception leaves this
            // function; a painter must not outlive the device it paints on.
            QPainter painter;
            if (!painter.begin(&writer))
                throw AppError("the PDF could not be started");
            Sheet sheet(painter);

            // The pages below keep pointers into this vector, so it has to be complete before they
            // are filled: a later push_back could move the blocks.
            std::vector<Block> blocks;
            blocks.push_back(headBlock(sheet, blatt, title, tasks, after));
            for (const Task& task : tasks)
                blocks.push_back(taskBlock(task, blatt.channel));
            if (blatt.solutions) {
                blocks.push_back(solutionsHeading());
                for (const Task& task : tasks)
                    blocks.push_back(solutionBlock(sheet, task, blatt.channel));
            }

            // Pages: a block that does not fit below the one before starts the next page.
            std::vector<std::vector<std::pair<const Block*, double>>> pages(1);
            double y = 0;
            for (const Block& block : blocks) {
                const bool full = y + block.height > kHeight - kFooter;
                // The check for an empty page keeps a block taller than a page from leaving a
                // blank one before it; it is placed at the top and runs over. Otherwise 240 mm
                // used and a block of 43 mm exceed 261, so the block opens the next page at y = 0.
                if (!pages.back().empty() && (block.newPage || full)) {
                    pages.emplace_back();
                    y = 0;
                }
                pages.back().emplace_back(&block, y);
                y += block.height;
            }

            for (std::size_t page = 0; page < pages.size(); ++page) {
                // The writer already stands on its first page when painting begins, so a new one
                // is asked for only from the second on.
                if (page > 0 && !writer.newPage())
                    throw AppError("the PDF could not take another page");
                for (const auto& [block, top] : pages[page])
                    block->paint(sheet, top);
                sheet.text(QRectF(0, kHeight - kFooter + 2, kWidth, kFooter - 2),
                    QStringLiteral("%1 – Seite %2 von %3")
                        .arg(title)
                        .arg(page + 1)
                        .arg(pages.size()),
                    8, Qt::AlignCenter, false, QColor(90, 90, 90));
            }
            // Ending explicitly finishes the document while the file is still open and lets a
            // failure be reported; the destructor could not report one.
            if (!painter.end())
                throw AppError("the PDF could not be completed");
        });
}
