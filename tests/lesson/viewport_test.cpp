// The Betrachter's viewport: fitting, the zoom's steps and the wheel, panning, the split, the
// pixel under a point and the status line, on an area of a given size without any window.

#include "lesson/viewport.h"
#include "test_support.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

constexpr Viewport::Size kArea { 440, 500 };

Viewport fitted(Viewport::Size picture, Viewport::Size area = kArea)
{
    Viewport viewport;
    viewport.setArea(area);
    viewport.setPictures(picture, picture);
    viewport.fit();
    return viewport;
}

TEST(Viewport, FitEnlargesASmallPictureByAWholeNumberAndCentresIt)
{
    struct Case {
        Viewport::Size picture;
        double zoom;
        Viewport::Point origin;
    };
    const Case cases[] = {
        { { 300, 200 }, 1, { 70, 150 } }, { { 20, 20 }, 22, { 0, 30 } },
        { { 20, 21 }, 22, { 0, 19 } }, { { 5, 5 }, 64, { 60, 90 } }, // no more than 64
        { { 440, 500 }, 1, { 0, 0 } }, { { 0, 0 }, 1, { 220, 250 } }, // nothing to show
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.picture.width << " x " << c.picture.height);
        const Viewport viewport = fitted(c.picture);
        EXPECT_TRUE(viewport.fitted());
        EXPECT_EQ(viewport.zoom(), c.zoom);
        EXPECT_EQ(viewport.origin(), c.origin);
    }
}

TEST(Viewport, FitReducesALargePictureToTheLargestSizeThatFitsAndNamesTheCoveredPixels)
{
    for (const Viewport::Size picture :
        { Viewport::Size { 2000, 1200 }, Viewport::Size { 1200, 2000 },
            Viewport::Size { 6000, 4000 }, Viewport::Size { 441, 500 } }) {
        SCOPED_TRACE(testing::Message() << picture.width << " x " << picture.height);
        const Viewport viewport = fitted(picture);
        const double zoom = viewport.zoom();
        ASSERT_LT(zoom, 1);
        const int w = reducedExtent(picture.width, zoom);
        const int h = reducedExtent(picture.height, zoom);
        EXPECT_LE(w, kArea.width);
        EXPECT_LE(h, kArea.height);
        // One axis is filled but for a pixel of rounding.
        EXPECT_TRUE(w >= kArea.width - 1 || h >= kArea.height - 1) << w << " x " << h;
        const Viewport::Point o = viewport.origin();
        EXPECT_EQ(o.x, std::floor((kArea.width - w) / 2.0));
        EXPECT_EQ(o.y, std::floor((kArea.height - h) / 2.0));

        // The pixel named under a screen pixel is one of those the screen pixel covers.
        const int ox = int(o.x);
        const int oy = int(o.y);
        const std::optional<TPoint> first = viewport.pixelAt(ox, oy);
        ASSERT_TRUE(first);
        EXPECT_LT(first->x * w, picture.width);
        EXPECT_LT(first->y * h, picture.height);
        const std::optional<TPoint> last = viewport.pixelAt(ox + w - 1, oy + h - 1);
        ASSERT_TRUE(last);
        EXPECT_GE(last->x, picture.width - (picture.width + w - 1) / w - 1);
        EXPECT_LE(last->x, picture.width - 1);
        EXPECT_GE(last->y, picture.height - (picture.height + h - 1) / h - 1);
        EXPECT_LE(last->y, picture.height - 1);
        EXPECT_EQ(viewport.pixelAt(ox + w, oy + h), std::nullopt);
        EXPECT_EQ(viewport.pixelAt(ox - 1, oy - 1), std::nullopt);
    }
    // A picture too long for even the least zoom is shown at it.
    EXPECT_EQ(fitted({ 100000, 10 }).zoom(), Viewport::kMinZoom);
}

TEST(Viewport, FittedItFollowsTheAreaAndThePicturesAndInTheSplitFitsBoth)
{
    Viewport viewport = fitted({ 100, 50 }, { 400, 300 });
    EXPECT_EQ(viewport.zoom(), 4);
    // The split shows the larger extents of both: a turned vorher is as high as nachher is wide.
    viewport.setPictures({ 100, 50 }, { 50, 100 });
    viewport.adjust();
    EXPECT_EQ(viewport.zoom(), 4);
    ASSERT_TRUE(viewport.setSplit(true));
    EXPECT_EQ(viewport.zoom(), 3);
    EXPECT_EQ(viewport.origin(), (Viewport::Point { 50, 0 }));
    ASSERT_TRUE(viewport.setSplit(false));
    EXPECT_EQ(viewport.zoom(), 4);
    viewport.setArea({ 800, 300 });
    viewport.adjust();
    EXPECT_EQ(viewport.zoom(), 6);

    // Once zoomed by hand it keeps its zoom and only stays in bounds.
    viewport.zoomAbout(2, { 400, 150 });
    EXPECT_FALSE(viewport.fitted());
    viewport.setArea({ 100, 80 });
    viewport.adjust();
    EXPECT_EQ(viewport.zoom(), 2);
    EXPECT_EQ(viewport.origin().x, std::clamp(viewport.origin().x, 100.0 - 200, 0.0));
    viewport.fit();
    EXPECT_TRUE(viewport.fitted());
    EXPECT_EQ(viewport.zoom(), 1);
}

TEST(Viewport, PlusAndMinusStepFrom1To32To64AndStopThere)
{
    Viewport viewport = fitted({ 2000, 1200 });
    viewport.showActualSize();
    EXPECT_EQ(viewport.zoom(), 1);
    EXPECT_FALSE(viewport.fitted());
    std::vector<double> up;
    while (viewport.canZoomIn()) {
        viewport.zoomIn();
        up.push_back(viewport.zoom());
    }
    EXPECT_EQ(up, (std::vector<double> { 1.5, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64 }));
    viewport.zoomIn();
    EXPECT_EQ(viewport.zoom(), Viewport::kMaxZoom);
    std::vector<double> down;
    while (viewport.canZoomOut()) {
        viewport.zoomOut();
        down.push_back(viewport.zoom());
    }
    std::vector<double> steps(Viewport::kZoomSteps.rbegin() + 1, Viewport::kZoomSteps.rend());
    EXPECT_EQ(down, steps);
    viewport.zoomOut();
    EXPECT_EQ(viewport.zoom(), Viewport::kMinZoom);

    // Between two steps, to the nearer one on either side.
    viewport.zoomAbout(0.7, { 220, 250 });
    viewport.zoomIn();
    EXPECT_EQ(viewport.zoom(), 1);
    viewport.zoomAbout(0.7, { 220, 250 });
    viewport.zoomOut();
    EXPECT_EQ(viewport.zoom(), 2.0 / 3);
}

TEST(Viewport, TheWheelKeepsThePixelUnderThePointerFromTheLeastZoomToTheMost)
{
    Viewport viewport = fitted({ 2000, 1200 });
    viewport.showActualSize();
    const std::optional<TPoint> before = viewport.pixelAt(300, 250);
    ASSERT_TRUE(before);
    double zoom = viewport.zoom();
    for (const int notches : { 1, 3, 5, -2, -6 }) {
        viewport.wheel(notches, 300, 250);
        EXPECT_NE(viewport.zoom(), zoom) << notches;
        zoom = viewport.zoom();
        EXPECT_EQ(viewport.pixelAt(300, 250), before) << notches << " at zoom " << zoom;
    }
    // Three notches double the zoom.
    viewport.showActualSize();
    viewport.wheel(3, 300, 250);
    EXPECT_DOUBLE_EQ(viewport.zoom(), 2);
    // Down to the least zoom and no further.
    viewport.wheel(-40, 300, 250);
    EXPECT_EQ(viewport.zoom(), Viewport::kMinZoom);
    viewport.wheel(80, 300, 250);
    EXPECT_EQ(viewport.zoom(), Viewport::kMaxZoom);
}

TEST(Viewport, EachPixelIsASquareOfTheZoomsSizeFromItsScreenStart)
{
    Viewport viewport = fitted({ 2000, 1200 });
    viewport.zoomAbout(4, { 220.5, 100.5 });
    const Viewport::Point o = viewport.origin();
    const TPoint pixel = viewport.pixelAt(220, 100).value_or(TPoint { -1, -1 });
    ASSERT_GE(pixel.x, 0);
    const int sx = screenStart(pixel.x, o.x, 4);
    const int sy = screenStart(pixel.y, o.y, 4);
    for (int d = 0; d < 4; ++d)
        EXPECT_EQ(viewport.pixelAt(sx + d, sy + d), pixel) << d;
    EXPECT_EQ(viewport.pixelAt(sx - 1, sy), (TPoint { pixel.x - 1, pixel.y }));
    EXPECT_EQ(viewport.pixelAt(sx + 4, sy + 4), (TPoint { pixel.x + 1, pixel.y + 1 }));
}

TEST(Viewport, PanningKeepsASmallPictureCentredAndALargeOneCoveringTheArea)
{
    Viewport small = fitted({ 300, 200 });
    const Viewport::Point centred = small.origin();
    small.panBy({ 35, -20 });
    small.look(1, 1);
    EXPECT_EQ(small.origin(), centred);

    Viewport large = fitted({ 2000, 1200 });
    large.showActualSize();
    const Viewport::Point start = large.origin();
    large.panBy({ 30, -10 });
    EXPECT_EQ(large.origin(), (Viewport::Point { start.x + 30, start.y - 10 }));
    // The arrow keys move by an eighth of the area: right shows what lies to the right.
    large.look(1, 0);
    EXPECT_EQ(large.origin(), (Viewport::Point { start.x + 30 - 55, start.y - 10 }));
    large.look(0, -1);
    EXPECT_EQ(large.origin(), (Viewport::Point { start.x + 30 - 55, start.y - 10 + 62.5 }));
    // As far as it goes: the bottom-right corner, then the top-left.
    large.panBy({ -1e7, -1e7 });
    EXPECT_EQ(large.origin(), (Viewport::Point { 440 - 2000, 500 - 1200 }));
    EXPECT_EQ(large.pixelAt(439, 499), (TPoint { 1999, 1199 }));
    large.panBy({ 1e7, 1e7 });
    EXPECT_EQ(large.origin(), (Viewport::Point { 0, 0 }));
    EXPECT_EQ(large.pixelAt(0, 0), (TPoint { 0, 0 }));
}

TEST(Viewport, TheSplitPutsTheDividerInTheMiddleWhereADragMayMoveItWithinTheArea)
{
    Viewport viewport = fitted({ 2000, 1200 });
    EXPECT_FALSE(viewport.nearDivider(0));
    ASSERT_TRUE(viewport.setSplit(true));
    EXPECT_FALSE(viewport.setSplit(true));
    EXPECT_TRUE(viewport.split());
    EXPECT_EQ(viewport.divider(), 220);
    for (const int x : { 216, 220, 224 })
        EXPECT_TRUE(viewport.nearDivider(x)) << x;
    for (const int x : { 215, 225 })
        EXPECT_FALSE(viewport.nearDivider(x)) << x;
    viewport.setDivider(70);
    EXPECT_EQ(viewport.divider(), 70);
    viewport.setDivider(-5);
    EXPECT_EQ(viewport.divider(), 0);
    viewport.setDivider(5000);
    EXPECT_EQ(viewport.divider(), 440);
    // Off and on again: back in the middle.
    viewport.setSplit(false);
    viewport.setSplit(true);
    EXPECT_EQ(viewport.divider(), 220);
}

TBitmap picture(int width, int height, test::Pixel first)
{
    TBitmap bitmap = test::marked(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            test::setPixel(bitmap, x, y, test::gray(200));
    }
    test::setPixel(bitmap, 0, 0, first);
    return bitmap;
}

TEST(StatusLine, TheZoomAndThePixelUnderThePointerWithItsValuesVorherAndNachher)
{
    // Nachher 3 x 2, vorher turned (2 x 3), 1:1 in a 10 x 10 area at (3, 4).
    const TBitmap nachher = picture(3, 2, { 4, 5, 6, 0 });
    const TBitmap vorher = picture(2, 3, { 1, 2, 3, 0 });
    Viewport viewport;
    viewport.setArea({ 10, 10 });
    viewport.setPictures({ 3, 2 }, { 2, 3 });
    viewport.fit();
    viewport.showActualSize();
    ASSERT_EQ(viewport.origin(), (Viewport::Point { 3, 4 }));
    struct Case {
        std::optional<TPoint> pointer;
        const char* line;
    };
    const Case cases[] = {
        { std::nullopt, "Zoom 100 %" },
        { TPoint { 0, 0 }, "Zoom 100 %" },
        { TPoint { 3, 4 },
            "Zoom 100 %   Pixel (0, 0)\nvorher: R 1, G 2, B 3   nachher: R 4, G 5, B 6" },
        // Beyond vorher's width, beyond nachher's height.
        { TPoint { 5, 4 }, "Zoom 100 %   Pixel (2, 0)\nvorher: –   nachher: R 200, G 200, B 200" },
        { TPoint { 3, 6 }, "Zoom 100 %   Pixel (0, 2)\nvorher: R 200, G 200, B 200   nachher: –" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(statusLine(viewport, vorher, nachher, c.pointer), c.line);
    }
    // Split as "gemerkt | Ansicht", the sides take those names.
    EXPECT_EQ(statusLine(viewport, vorher, nachher, TPoint { 3, 4 }, SplitPair::GemerktAnsicht),
        "Zoom 100 %   Pixel (0, 0)\ngemerkt: R 1, G 2, B 3   Ansicht: R 4, G 5, B 6");

    // The zoom in per cent, one decimal where it has one, with a comma.
    struct Zoom {
        double zoom;
        const char* line;
    };
    const Zoom zooms[]
        = { { 2.0 / 3, "Zoom 66,7 %" }, { 1.0 / 32, "Zoom 3,1 %" }, { 1.0 / 3, "Zoom 33,3 %" },
              { 1.5, "Zoom 150 %" }, { 64, "Zoom 6400 %" }, { 0.5, "Zoom 50 %" } };
    for (const Zoom& z : zooms) {
        viewport.zoomAbout(z.zoom, { 5, 5 });
        EXPECT_EQ(statusLine(viewport, vorher, nachher, std::nullopt), z.line);
    }
}

} // namespace

TEST(Split, KeyVGoesFromNoneToVorherNachherToGemerktAnsichtWhereAPictureIsKept)
{
    using Shown = std::optional<SplitPair>;
    struct Case {
        Shown shown;
        bool kept;
        Shown next;
    };
    const Case cases[] = {
        { std::nullopt, false, SplitPair::VorherNachher },
        { SplitPair::VorherNachher, false, std::nullopt },
        { std::nullopt, true, SplitPair::VorherNachher },
        { SplitPair::VorherNachher, true, SplitPair::GemerktAnsicht },
        { SplitPair::GemerktAnsicht, true, std::nullopt },
        // A kept picture gone meanwhile: the next V ends the split all the same.
        { SplitPair::GemerktAnsicht, false, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shown.has_value() << c.kept);
        EXPECT_EQ(nextSplit(c.shown, c.kept), c.next);
    }
}
