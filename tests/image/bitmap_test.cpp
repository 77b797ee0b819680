#include "image/bitmap.h"
#include "image/error.h"
#include "image/picture.h"
#include "image/storecache.h"
#include "image/uebertragen.h"
#include "test_support.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace test;

namespace {

const Pixel kWhite { 255, 255, 255 };

// Pixel (x, y) of a numbered bitmap: blue 10x + y, green 100 + y, red x + 1 and, at 32 bits, a
// fourth byte of 200 + x, so every pixel is distinct in the small sizes used here.
Pixel numberedPixel(int x, int y, PixelFormat format = PixelFormat::Bit24)
{
    return { static_cast<std::uint8_t>(x + 1), static_cast<std::uint8_t>(100 + y),
        static_cast<std::uint8_t>(10 * x + y),
        format == PixelFormat::Bit32 ? static_cast<std::uint8_t>(200 + x) : std::uint8_t { 0 } };
}

TBitmap numbered(int width, int height, PixelFormat format)
{
    TBitmap bitmap;
    bitmap.setPixelFormat(format);
    bitmap.setSize(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            setPixel(bitmap, x, y, numberedPixel(x, y, format));
    }
    return bitmap;
}

TEST(TBitmap, StrideAndRowAddresses)
{
    struct Case {
        int width;
        PixelFormat format;
        std::size_t stride;
    };
    const Case cases[] = {
        { 1, PixelFormat::Bit24, 4 },
        { 2, PixelFormat::Bit24, 8 },
        { 3, PixelFormat::Bit24, 12 },
        { 4, PixelFormat::Bit24, 12 },
        { 5, PixelFormat::Bit24, 16 },
        { 7, PixelFormat::Bit24, 24 },
        { 3, PixelFormat::Bit32, 12 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width);
        TBitmap bitmap;
        bitmap.setPixelFormat(c.format);
        bitmap.setSize(c.width, 3);
        EXPECT_EQ(bitmap.stride(), c.stride);
        // Bottom-up in one block: row y + 1 lies one stride before row y.
        EXPECT_EQ(bitmap.scanLine(0) - bitmap.scanLine(1), static_cast<std::ptrdiff_t>(c.stride));
        EXPECT_EQ(bitmap.scanLine(1) - bitmap.scanLine(2), static_cast<std::ptrdiff_t>(c.stride));
    }
}

TEST(TBitmap, ThirtyTwoBitPictureIsOneRunFromTheBottomRow)
{
    TBitmap bitmap = numbered(3, 2, PixelFormat::Bit32);
    const std::uint8_t* run = bitmap.scanLine(1);
    EXPECT_EQ(bitmap.scanLine(0), run + 12);
    // Element 4 of the run is pixel (1, 0), and W elements on is one row up.
    EXPECT_EQ(run[4 * 4 + 0], numberedPixel(1, 0).b);
    EXPECT_EQ(run[4 * 4 + 3], 201);
    EXPECT_EQ(run[1 * 4 + 0], numberedPixel(1, 1).b);
}

TEST(TBitmap, RowOutsideThePictureFails)
{
    TBitmap bitmap = numbered(2, 2, PixelFormat::Bit24);
    TBitmap empty;
    for (int y : { -1, 2, INT_MAX, INT_MIN }) {
        SCOPED_TRACE(y);
        try {
            bitmap.scanLine(y);
            FAIL() << "no error";
        } catch (const AppError& error) {
            EXPECT_STREQ(error.what(), "Scan line index out of range");
        }
    }
    EXPECT_THROW(empty.scanLine(0), AppError);
    EXPECT_THROW(static_cast<const TBitmap&>(bitmap).constScanLine(2), AppError);
}

TEST(TBitmap, FormatRoundTripKeepsColoursAndZeroesTheFourthByte)
{
    TBitmap bitmap = numbered(5, 3, PixelFormat::Bit24);
    NoticeCounter notices(bitmap);
    bitmap.setPixelFormat(PixelFormat::Bit32);
    EXPECT_EQ(notices.count, 1);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(pixelAt(bitmap, x, y), numberedPixel(x, y));
            EXPECT_EQ(bitmap.scanLine(y)[x * 4 + 3], 0);
        }
    }
    bitmap.setPixelFormat(PixelFormat::Bit24);
    EXPECT_EQ(notices.count, 2);
    EXPECT_EQ(bitmap.stride(), 16U);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(pixelAt(bitmap, x, y), numberedPixel(x, y));
}

TEST(TBitmap, SettingTheCurrentValueDoesNothing)
{
    TBitmap bitmap = numbered(4, 2, PixelFormat::Bit24);
    TBitmap other(bitmap);
    NoticeCounter notices(bitmap);
    bitmap.setPixelFormat(PixelFormat::Bit24);
    bitmap.setWidth(4);
    bitmap.setHeight(2);
    EXPECT_EQ(notices.count, 0);
    EXPECT_TRUE(bitmap.sharesPixelsWith(other)) << "no copy may be made";
}

TEST(TBitmap, FormatOfABitmapWithoutPixelsHoldsForLaterPixels)
{
    TBitmap bitmap;
    NoticeCounter notices(bitmap);
    bitmap.setPixelFormat(PixelFormat::Bit32);
    EXPECT_EQ(notices.count, 0);
    bitmap.setWidth(3);
    EXPECT_TRUE(bitmap.empty());
    bitmap.setHeight(2);
    EXPECT_EQ(bitmap.pixelFormat(), PixelFormat::Bit32);
    EXPECT_EQ(bitmap.stride(), 12U);
    EXPECT_EQ(notices.count, 2);
}

TEST(TBitmap, SizeChangeKeepsPixelsInPlaceAndAddsWhite)
{
    struct Case {
        int width, height;
    };
    for (const Case c : { Case { 5, 4 }, Case { 2, 1 }, Case { 1, 5 }, Case { 4, 3 } }) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        TBitmap bitmap = numbered(3, 2, PixelFormat::Bit24);
        bitmap.setSize(c.width, c.height);
        ASSERT_EQ(bitmap.width(), c.width);
        ASSERT_EQ(bitmap.height(), c.height);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                EXPECT_EQ(pixelAt(bitmap, x, y), x < 3 && y < 2 ? numberedPixel(x, y) : kWhite);
    }
}

TEST(TBitmap, NoPixelsWhileOneSizeIsZero)
{
    TBitmap bitmap = numbered(3, 2, PixelFormat::Bit24);
    bitmap.setHeight(0);
    EXPECT_TRUE(bitmap.empty());
    EXPECT_THROW(bitmap.scanLine(0), AppError);
    bitmap.setHeight(2);
    EXPECT_EQ(pixelAt(bitmap, 2, 1), kWhite);
}

TEST(TBitmap, AssignmentSharesUntilEitherSideChanges)
{
    // The view changed through its rows leaves the saved copy as it was.
    TBitmap sicherung = numbered(3, 2, PixelFormat::Bit24);
    TPicture view;
    view.assign(sicherung);
    EXPECT_TRUE(view.bitmap().sharesPixelsWith(sicherung));
    view.bitmap().scanLine(0)[0] = 0xEE;
    EXPECT_EQ(pixelAt(sicherung, 0, 0), numberedPixel(0, 0));
    EXPECT_EQ(view.bitmap().constScanLine(0)[0], 0xEE);

    // The other direction: a new picture drawn into the saved copy leaves the view as it was.
    TPicture earlier;
    earlier.assign(sicherung);
    uebertragen(sicherung, numbered(2, 2, PixelFormat::Bit32));
    EXPECT_EQ(earlier.bitmap().width(), 3);
    EXPECT_EQ(pixelAt(earlier.bitmap(), 2, 1), numberedPixel(2, 1));

    // Every other kind of change detaches as well.
    TBitmap source = numbered(3, 2, PixelFormat::Bit24);
    TBitmap resized(source), reformatted(source), drawn(source), copied(source);
    resized.setWidth(4);
    reformatted.setPixelFormat(PixelFormat::Bit32);
    drawn.draw(1, 0, numbered(1, 1, PixelFormat::Bit24));
    copied.copyRect({ 0, 0, 1, 1 }, numbered(1, 1, PixelFormat::Bit24), { 0, 0, 1, 1 });
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(pixelAt(source, x, y), numberedPixel(x, y));
}

TEST(TBitmap, AssigningABitmapToItselfOnlySendsTheNotice)
{
    TBitmap bitmap = numbered(3, 2, PixelFormat::Bit32);
    const std::size_t bytes = bitmap.stride() * 2;
    std::vector<std::uint8_t> before(bitmap.constScanLine(1), bitmap.constScanLine(1) + bytes);
    NoticeCounter notices(bitmap);
    bitmap.assign(bitmap);
    EXPECT_EQ(notices.count, 1);
    EXPECT_EQ(0, std::memcmp(before.data(), bitmap.constScanLine(1), bytes));
}

TEST(TPicture, PassesNoticesOnButRowWritesSendNone)
{
    TPicture picture;
    int notices = 0;
    picture.setOnChange([&] { ++notices; });
    picture.assign(numbered(2, 2, PixelFormat::Bit24));
    EXPECT_EQ(notices, 1);
    picture.bitmap().scanLine(0)[0] = 1;
    EXPECT_EQ(notices, 1);
    picture.bitmap().setPixelFormat(PixelFormat::Bit32);
    picture.bitmap().assign(picture.bitmap());
    EXPECT_EQ(notices, 3);
    // A bitmap nobody holds tells nobody, also after it was copied from a held one.
    TBitmap loose(picture.bitmap());
    loose.setWidth(5);
    EXPECT_EQ(notices, 3);
}

TEST(TBitmap, DrawConvertsToTheTargetFormatAndClips)
{
    TBitmap target;
    target.setSize(4, 3);
    const TBitmap source = numbered(3, 2, PixelFormat::Bit32);
    NoticeCounter notices(target);
    target.draw(2, 1, source);
    EXPECT_EQ(notices.count, 1);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            const bool inside = x >= 2 && y >= 1;
            EXPECT_EQ(pixelAt(target, x, y), inside ? numberedPixel(x - 2, y - 1) : kWhite);
        }
    }
    target.draw(0, 0, TBitmap());
    EXPECT_EQ(notices.count, 1) << "an empty graphic draws nothing and tells nobody";
}

TEST(TBitmap, DrawingABitmapOntoItselfReadsThePixelsAsTheyWere)
{
    TBitmap bitmap = numbered(3, 1, PixelFormat::Bit24);
    bitmap.draw(1, 0, bitmap);
    EXPECT_EQ(pixelAt(bitmap, 0, 0), numberedPixel(0, 0));
    EXPECT_EQ(pixelAt(bitmap, 1, 0), numberedPixel(0, 0));
    EXPECT_EQ(pixelAt(bitmap, 2, 0), numberedPixel(1, 0));
}

TEST(TBitmap, CopyRectFollowsTheRectangleRule)
{
    const TBitmap source = numbered(3, 3, PixelFormat::Bit24);
    struct Case {
        const char* name;
        TRect dest;
        TRect from;
        // destination (x, y) -> source (x, y) for every pixel written
        std::vector<std::array<int, 4>> expected;
    };
    const Case cases[] = {
        { "plain", { 1, 1, 3, 2 }, { 0, 2, 2, 3 }, { { 1, 1, 0, 2 }, { 2, 1, 1, 2 } } },
        { "mirrored one row: top 2, bottom 1 is row 2 alone", { 0, 0, 3, 1 }, { 0, 2, 3, 1 },
            { { 0, 0, 0, 2 }, { 1, 0, 1, 2 }, { 2, 0, 2, 2 } } },
        { "mirrored left-right", { 0, 0, 3, 1 }, { 2, 0, -1, 1 },
            { { 0, 0, 2, 0 }, { 1, 0, 1, 0 }, { 2, 0, 0, 0 } } },
        { "both extents negative copy unmirrored", { 2, 2, 0, 0 }, { 1, 1, -1, -1 },
            { { 2, 2, 1, 1 }, { 1, 2, 0, 1 }, { 2, 1, 1, 0 }, { 1, 1, 0, 0 } } },
        { "mirrored column", { 0, 2, 1, -1 }, { 2, 0, 3, 3 },
            { { 0, 2, 2, 0 }, { 0, 1, 2, 1 }, { 0, 0, 2, 2 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap target;
        target.setSize(3, 3);
        target.copyRect(c.dest, source, c.from);
        for (const auto& [dx, dy, sx, sy] : c.expected)
            EXPECT_EQ(pixelAt(target, dx, dy), numberedPixel(sx, sy)) << dx << "," << dy;
        int written = 0;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x)
                written += pixelAt(target, x, y) != kWhite;
        EXPECT_EQ(written, static_cast<int>(c.expected.size()));
    }
}

TEST(TBitmap, CopyRectWithinOneBitmapReadsThePixelsAsTheyWere)
{
    TBitmap bitmap = numbered(3, 1, PixelFormat::Bit24);
    TBitmap shared(bitmap);
    bitmap.copyRect({ 1, 0, 3, 1 }, bitmap, { 0, 0, 2, 1 });
    EXPECT_EQ(pixelAt(bitmap, 1, 0), numberedPixel(0, 0));
    EXPECT_EQ(pixelAt(bitmap, 2, 0), numberedPixel(1, 0));
    EXPECT_EQ(pixelAt(shared, 2, 0), numberedPixel(2, 0));
}

TEST(Uebertragen, GivesA24BitCopyOfAnyBitmap)
{
    for (PixelFormat format : { PixelFormat::Bit32, PixelFormat::Bit24 }) {
        const TBitmap source = numbered(5, 3, format);
        TBitmap copy = numbered(7, 7, PixelFormat::Bit32);
        uebertragen(copy, source);
        ASSERT_EQ(copy.width(), 5);
        ASSERT_EQ(copy.height(), 3);
        EXPECT_EQ(copy.pixelFormat(), PixelFormat::Bit24);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(pixelAt(copy, x, y), numberedPixel(x, y));
    }
}

TEST(Uebertragen, OfAnEmptyGraphicGivesAnEmpty24BitBitmap)
{
    TBitmap empty32;
    empty32.setPixelFormat(PixelFormat::Bit32);
    TBitmap copy = numbered(2, 2, PixelFormat::Bit32);
    uebertragen(copy, empty32);
    EXPECT_EQ(copy.width(), 0);
    EXPECT_EQ(copy.height(), 0);
    EXPECT_EQ(copy.pixelFormat(), PixelFormat::Bit24);
}

// A graphic that paints only its left column, as an icon with transparent parts would.
class LeftColumnOnly : public TGraphic {
public:
    int width() const override { return 2; }
    int height() const override { return 2; }
    void drawOnto(TBitmap& target, int x, int y) const override
    {
        for (int row = 0; row < 2; ++row)
            std::memset(target.scanLine(y + row) + x * target.bytesPerPixel(), 0, 3);
    }
};

TEST(Uebertragen, PixelsAGraphicLeavesUnpaintedKeepWhatTheBitmapHeld)
{
    TBitmap fresh;
    uebertragen(fresh, LeftColumnOnly());
    EXPECT_EQ(pixelAt(fresh, 0, 1), (Pixel { 0, 0, 0 }));
    EXPECT_EQ(pixelAt(fresh, 1, 1), kWhite);

    TBitmap earlier = numbered(2, 2, PixelFormat::Bit24);
    uebertragen(earlier, LeftColumnOnly());
    EXPECT_EQ(pixelAt(earlier, 1, 0), numberedPixel(1, 0));
}

TEST(TBitmap, AStoreThatCannotBeHadFailsAndKeepsThePicture)
{
    struct Case {
        int width, height;
        PixelFormat format;
    };
    const Case cases[] = {
        { 100000, 100000, PixelFormat::Bit24 },
        { INT_MAX, INT_MAX, PixelFormat::Bit32 },
        { INT_MAX, 1, PixelFormat::Bit32 },
        { 30000, 30000, PixelFormat::Bit32 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        TBitmap bitmap = numbered(3, 2, c.format);
        try {
            bitmap.setSize(c.width, c.height);
            FAIL() << "no error";
        } catch (const AppError& error) {
            EXPECT_STREQ(error.what(), "Out of memory");
        }
        EXPECT_EQ(bitmap.width(), 3);
        EXPECT_EQ(bitmap.height(), 2);
        EXPECT_EQ(pixelAt(bitmap, 2, 1), numberedPixel(2, 1, c.format));
        EXPECT_THROW(bitmap.allocate(c.width, c.height, c.format), AppError);
        EXPECT_EQ(bitmap.width(), 3);
    }
}

} // namespace

namespace {

TEST(TBitmap, DetachForRewriteHandsBackTheSharedPixelsWithoutCopyingThem)
{
    const TBitmap saved = numbered(3, 2, PixelFormat::Bit24);
    TBitmap view(saved);
    NoticeCounter notices(view);
    const TBitmap previous = view.detachForRewrite();
    EXPECT_EQ(notices.count, 0);
    EXPECT_TRUE(previous.sharesPixelsWith(saved));
    EXPECT_FALSE(view.sharesPixelsWith(saved));
    EXPECT_EQ(view.width(), 3);
    EXPECT_EQ(view.height(), 2);
    // Writing the view's rows now leaves the saved pixels alone.
    std::memset(view.scanLine(1), 0, view.stride() * 2);
    EXPECT_EQ(pixelAt(saved, 2, 0), numberedPixel(2, 0));

    TBitmap alone = numbered(2, 2, PixelFormat::Bit32);
    EXPECT_TRUE(alone.detachForRewrite().empty()) << "pixels of its own are rewritten in place";
    EXPECT_EQ(pixelAt(alone, 1, 1), numberedPixel(1, 1, PixelFormat::Bit32));
}

} // namespace

namespace {

// Every pixel byte of a 24-bit bitmap, row by row, without the padding.
std::vector<std::uint8_t> pixelBytes(const TBitmap& bitmap)
{
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < bitmap.height(); ++y) {
        const std::uint8_t* row = bitmap.constScanLine(y);
        bytes.insert(bytes.end(), row, row + bitmap.width() * bitmap.bytesPerPixel());
    }
    return bytes;
}

TEST(TBitmap, ThePackingLeftForLaterGivesThePixelsOfAnImmediateOne)
{
    // A 32-bit picture turned 24-bit keeps its words until they are used; whatever uses them
    // first must see what converting at once (as for a shared store) gives. Widths 1 to 5 give
    // every row padding.
    struct Case {
        const char* name;
        void (*use)(TBitmap&);
    };
    const Case cases[] = {
        { "read", [](TBitmap& b) { (void)b.constScanLine(0); } },
        { "row written", [](TBitmap& b) { b.scanLine(0)[0] = 0x5A; } },
        { "rewritten", [](TBitmap& b) { (void)b.detachForRewrite(); } },
        { "made larger", [](TBitmap& b) { b.setSize(b.width() + 1, b.height() + 1); } },
        { "back to 32 bits", [](TBitmap& b) { b.setPixelFormat(PixelFormat::Bit32); } },
        { "drawn onto", [](TBitmap& b) { b.draw(1, 0, numbered(1, 1, PixelFormat::Bit24)); } },
        { "copied within",
            [](TBitmap& b) {
                b.copyRect({ 0, 0, 1, 1 }, b, { 1, 1, 2, 2 });
            } },
    };
    for (int width = 1; width <= 5; ++width) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", width " + std::to_string(width));
            // The plain 24-bit picture with the same colours: what converting at once gives.
            TBitmap immediate = numbered(width, 3, PixelFormat::Bit24);

            TBitmap alone = numbered(width, 3, PixelFormat::Bit32);
            alone.setPixelFormat(PixelFormat::Bit24);
            ASSERT_NE(alone.unpackedWords(), nullptr);
            // A copy that shares the unpacked store reads the same pixels and keeps them.
            const TBitmap sharer(alone);

            // Made 24-bit while a 32-bit bitmap shares its store: the words stay shared, and
            // packing them must leave the 32-bit bitmap's fourth bytes alone.
            const TBitmap original = numbered(width, 3, PixelFormat::Bit32);
            TBitmap shared(original);
            shared.setPixelFormat(PixelFormat::Bit24);
            ASSERT_NE(shared.unpackedWords(), nullptr);
            EXPECT_TRUE(shared.sharesPixelsWith(original)) << "no pass before the pixels are used";
            const TBitmap sharedCopy(shared);

            c.use(immediate);
            c.use(alone);
            c.use(shared);
            EXPECT_EQ(alone.unpackedWords(), nullptr);
            EXPECT_EQ(alone.pixelFormat(), immediate.pixelFormat());
            EXPECT_EQ(pixelBytes(alone), pixelBytes(immediate));
            EXPECT_EQ(pixelBytes(sharer), pixelBytes(numbered(width, 3, PixelFormat::Bit24)));
            EXPECT_EQ(shared.unpackedWords(), nullptr);
            EXPECT_FALSE(shared.sharesPixelsWith(original));
            EXPECT_EQ(shared.pixelFormat(), immediate.pixelFormat());
            EXPECT_EQ(pixelBytes(shared), pixelBytes(immediate));
            EXPECT_EQ(pixelBytes(sharedCopy), pixelBytes(numbered(width, 3, PixelFormat::Bit24)));
            EXPECT_EQ(pixelBytes(original), pixelBytes(numbered(width, 3, PixelFormat::Bit32)));
        }
    }
}

TEST(TBitmap, WordsSharedWithAThirtyTwoBitPictureArePackedOnceForConcurrentReaders)
{
    // Large enough for the packing and the drawing to be split over the threads; several
    // threads reading one bitmap first must all see the packed rows, and the 32-bit picture its
    // own words. An odd width leaves row padding.
    constexpr int kWidth = 1001;
    constexpr int kHeight = 700;
    const TBitmap original = numbered(kWidth, kHeight, PixelFormat::Bit32);
    const std::vector<std::uint8_t> words = pixelBytes(original);
    TBitmap reference = numbered(kWidth, kHeight, PixelFormat::Bit24);
    const std::vector<std::uint8_t> expected = pixelBytes(reference);

    TBitmap shared(original);
    shared.setPixelFormat(PixelFormat::Bit24);
    std::vector<std::vector<std::uint8_t>> seen(4);
    {
        std::vector<std::thread> readers;
        for (auto& bytes : seen)
            readers.emplace_back([&] { bytes = pixelBytes(shared); });
        for (auto& reader : readers)
            reader.join();
    }
    for (const auto& bytes : seen)
        EXPECT_TRUE(bytes == expected);

    TBitmap drawnFrom(original);
    drawnFrom.setPixelFormat(PixelFormat::Bit24);
    TBitmap target;
    target.allocate(kWidth, kHeight, PixelFormat::Bit24);
    target.draw(0, 0, drawnFrom);
    EXPECT_TRUE(pixelBytes(target) == expected);
    EXPECT_TRUE(pixelBytes(original) == words);
}

TEST(TBitmap, CopiesTakenWhileAReaderPacksSharedWordsHoldThePixels)
{
    // The first reader of a 24-bit bitmap whose words a 32-bit one shares gives it a packed
    // store; bitmaps copied or assigned from it meanwhile must get either the words with their
    // mark or the packed store, never the one without the other. Many rounds, as the packing
    // is short.
    constexpr int kWidth = 61;
    constexpr int kHeight = 23;
    const TBitmap original = numbered(kWidth, kHeight, PixelFormat::Bit32);
    const std::vector<std::uint8_t> expected
        = pixelBytes(numbered(kWidth, kHeight, PixelFormat::Bit24));
    for (int round = 0; round < 200; ++round) {
        TBitmap shared(original);
        shared.setPixelFormat(PixelFormat::Bit24);
        std::vector<std::uint8_t> seen[4];
        std::thread threads[4];
        threads[0] = std::thread([&] { seen[0] = pixelBytes(shared); });
        threads[1] = std::thread([&] { seen[1] = pixelBytes(shared); });
        threads[2] = std::thread([&] {
            const TBitmap copy(shared);
            seen[2] = pixelBytes(copy);
        });
        threads[3] = std::thread([&] {
            TBitmap assigned;
            assigned = shared;
            seen[3] = pixelBytes(assigned);
        });
        for (auto& thread : threads)
            thread.join();
        for (const auto& bytes : seen)
            ASSERT_TRUE(bytes == expected) << "round " << round;
    }
    EXPECT_TRUE(pixelBytes(original) == pixelBytes(numbered(kWidth, kHeight, PixelFormat::Bit32)));
}

TEST(TBitmap, UnpackedWordsAreTheThirtyTwoBitRows)
{
    TBitmap bitmap = numbered(3, 2, PixelFormat::Bit32);
    const std::vector<std::uint8_t> words = pixelBytes(bitmap); // top row first
    NoticeCounter notices(bitmap);
    bitmap.setPixelFormat(PixelFormat::Bit24);
    EXPECT_EQ(notices.count, 1);
    EXPECT_EQ(bitmap.pixelFormat(), PixelFormat::Bit24);
    EXPECT_EQ(bitmap.stride(), 12u);
    const std::uint8_t* bottom = bitmap.unpackedWords();
    ASSERT_NE(bottom, nullptr);
    EXPECT_TRUE(std::equal(bottom, bottom + 12, words.begin() + 12)); // bottom row
    EXPECT_TRUE(std::equal(bottom + 12, bottom + 24, words.begin()));
    EXPECT_EQ(pixelAt(bitmap, 2, 1), numberedPixel(2, 1));
    EXPECT_EQ(bitmap.unpackedWords(), nullptr);
}

} // namespace

namespace {

// The pages of the bitmap's pixels that are not in memory.
std::ptrdiff_t pagesNotInMemory(const TBitmap& bitmap)
{
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(bitmap.constScanLine(bitmap.height() - 1));
    const std::uintptr_t first = start / page * page;
    const std::size_t length
        = start + bitmap.stride() * static_cast<std::size_t>(bitmap.height()) - first;
    std::vector<unsigned char> resident((length + page - 1) / page);
    if (mincore(reinterpret_cast<void*>(first), length, resident.data()) != 0)
        return -1;
    return std::count_if(
        resident.begin(), resident.end(), [](unsigned char r) { return (r & 1) == 0; });
}

TEST(TBitmap, StoresReadiedForASizeComeWithTheirPagesInMemory)
{
    // Large enough for stores that are kept and readied (from 4 MiB on), and a size no other
    // test uses, so that only the readying can have brought the pages in.
    constexpr int kWidth = 2000;
    constexpr int kHeight = 1501;
    TBitmap::readyStores(kWidth, kHeight);
    // Held at once, as an operation that converts to 32 bits and then rewrites holds two.
    TBitmap bitmaps[3];
    const PixelFormat formats[3] = { PixelFormat::Bit24, PixelFormat::Bit32, PixelFormat::Bit32 };
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        bitmaps[i].allocate(kWidth, kHeight, formats[i]);
        EXPECT_EQ(pagesNotInMemory(bitmaps[i]), 0);
    }
}

TEST(TBitmap, AReadiedStoreTakenIsReadiedAgainOnlyOnceTakingPauses)
{
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer's allocator and its slowdown stand between the cache and the pages: the
    // gap between two takes outlasts the pause the cache waits for, so it readies again.
    GTEST_SKIP() << "page residency is not the plain allocator's under ThreadSanitizer";
#endif
    // Above 32 MiB, so that the allocator maps a store it makes afresh, with no page in memory
    // until written. The cache starts empty, as in a fresh process: blocks that earlier runs of
    // this test gave back would serve the second take with their pages in memory.
    constexpr int kWidth = 4000;
    constexpr int kHeight = 3001;
    resetStoreCache();
    TBitmap::readyStores(kWidth, kHeight);
    TBitmap readied;
    readied.allocate(kWidth, kHeight, PixelFormat::Bit24);
    ASSERT_EQ(pagesNotInMemory(readied), 0);

    // Right after, as the undo history filling up takes one store after another: readying the
    // next one now would compete with this press, so it is made afresh.
    TBitmap next;
    next.allocate(kWidth, kHeight, PixelFormat::Bit24);
    EXPECT_GT(pagesNotInMemory(next), 0);

    // A pause, as between a user's clicks: the store taken from the readied ones is readied
    // again meanwhile.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    TBitmap afterPause;
    afterPause.allocate(kWidth, kHeight, PixelFormat::Bit24);
    EXPECT_EQ(pagesNotInMemory(afterPause), 0);
}

} // namespace
