/*
 * Pairs colour and geometric operations with slow counterparts that work pixel by pixel, and
 * requires the same pixels from both at the vector levels the suite is instantiated with.
 * levelCases builds the table: eachPixel turns a formula for one pixel into a function for a whole
 * picture, while the geometric cases bring whole-picture functions of their own. The test draws a
 * random picture per case and size, computes the expected picture from the untouched original,
 * then runs the operation in place on two copies. After the first run the original is checked too,
 * which shows whether a write went through to shared pixels.
 */
#include "at_vector_level.h"
#include "ops/colour.h"
#include "ops/geometry.h"
#include "slow_geometry.h"
#include "test_support.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace test;

namespace {

// Every colour and geometric operation beside a plain version written from its definition, pixel
// by pixel. The filter and the viewers' reduction and counts have tables of their own at every
// level (filter_test.cpp, measure_test.cpp).
struct LevelCase {
    std::string name;
    std::function<void(TBitmap&)> operation;
    std::function<TBitmap(const TBitmap&)> plain;
    // The format of the random source picture, not of the result: inverting a 24-bit picture is
    // expected to give a 32-bit one.
    PixelFormat format = PixelFormat::Bit24;
};

// Takes an int so that sums are clamped before they are narrowed: 250 + 15 is 265 and becomes 255,
// where a bare cast to a byte would give 9.
std::uint8_t limited(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// The picture with every pixel mapped on its own, in the format it has.
std::function<TBitmap(const TBitmap&)> eachPixel(std::function<Pixel(Pixel)> map)
{
    // map is captured by value because the returned function stays in the case table after
    // eachPixel has returned.
    return [map](const TBitmap& old) {
        TBitmap result = marked(old.width(), old.height(), old.pixelFormat());
        for (int y = 0; y < old.height(); ++y) {
            for (int x = 0; x < old.width(); ++x)
                setPixel(result, x, y, map(pixelAt(old, x, y)));
        }
        return result;
    };
}

// The weights add up to 256, so the shift by 8 divides by their sum and white stays at 255.
Pixel grayOf(Pixel p)
{
    return gray(static_cast<std::uint8_t>((77 * p.r + 151 * p.g + 28 * p.b) >> 8));
}

Pixel meanOf(Pixel p) { return gray(static_cast<std::uint8_t>((p.r + p.g + p.b) / 3)); }

// The factor is rounded to float before the product is taken in double, and that decides near
// ties: for 138 and an amount of 55 the product is just below 15.5 and gives 143, where a double
// factor would reach the tie and give 144. In the default rounding mode nearbyint sends ties to
// the even number, so at 50 the value 131 becomes 132 (4.5 to 4).
std::uint8_t contrasted(std::uint8_t v, int amount)
{
    const auto factor = static_cast<float>(amount / 100.0 + 1.0);
    return limited(static_cast<int>(std::nearbyint((v - 128) * static_cast<double>(factor))) + 128);
}

std::vector<LevelCase> levelCases()
{
    std::vector<LevelCase> cases = {
        { "graustufen", graustufen, eachPixel(grayOf) },
        { "mittelwert", mittelwert, eachPixel(meanOf) },
        { "sepia", sepia, eachPixel([](Pixel p) {
             const Pixel m = meanOf(p);
             return Pixel { limited(m.r + 68), limited(m.g + 34), m.b };
         }) },
        { "nurRot", nurRot, eachPixel([](Pixel p) {
             return Pixel { p.r, 0, 0 };
         }) },
        { "nurGruen", nurGruen, eachPixel([](Pixel p) {
             return Pixel { 0, p.g, 0 };
         }) },
        { "nurBlau", nurBlau, eachPixel([](Pixel p) {
             return Pixel { 0, 0, p.b };
         }) },
        { "tauscheRG", tauscheRG, eachPixel([](Pixel p) {
             return Pixel { p.g, p.r, p.b };
         }) },
        { "tauscheRB", tauscheRB, eachPixel([](Pixel p) {
             return Pixel { p.b, p.g, p.r };
         }) },
        { "tauscheGB", tauscheGB, eachPixel([](Pixel p) {
             return Pixel { p.r, p.b, p.g };
         }) },
        { "invertiereR", invertiereR, eachPixel([](Pixel p) {
             return Pixel { limited(255 - p.r), p.g, p.b };
         }) },
        { "invertiereG", invertiereG, eachPixel([](Pixel p) {
             return Pixel { p.r, limited(255 - p.g), p.b };
         }) },
        { "invertiereB", invertiereB, eachPixel([](Pixel p) {
             return Pixel { p.r, p.g, limited(255 - p.b) };
         }) },
        { "invertieren", invertieren, eachPixel([](Pixel p) {
             return Pixel { limited(255 - p.r), limited(255 - p.g), limited(255 - p.b),
                 limited(255 - p.fourth) };
         }),
            PixelFormat::Bit32 },
        { "invertieren 24-bit", invertieren,
            [](const TBitmap& old) {
                // eachPixel would keep the 24-bit format, so the 32-bit result is built here, with
                // 255 as the fourth byte of its pixels.
                TBitmap result = marked(old.width(), old.height(), PixelFormat::Bit32);
                for (int y = 0; y < old.height(); ++y) {
                    for (int x = 0; x < old.width(); ++x) {
                        const Pixel p = pixelAt(old, x, y);
                        setPixel(result, x, y,
                            { limited(255 - p.r), limited(255 - p.g), limited(255 - p.b), 255 });
                    }
                }
                return result;
            } },
        { "spiegelnHorizontal", spiegelnHorizontal, mirroredSlowly },
        { "spiegelnVertikal", spiegelnVertikal, flippedSlowly },
        { "drehen", drehen, turnedSlowly },
        { "drehen 32-bit", drehen, turnedSlowly, PixelFormat::Bit32 },
    };
    for (const int amount : { 1, 15, 200, -1, -15, -200 }) {
        cases.push_back({ "helligkeit " + std::to_string(amount),
            [amount](TBitmap& b) { helligkeit(b, b, amount); }, eachPixel([amount](Pixel p) {
                return Pixel { limited(p.r + amount), limited(p.g + amount),
                    limited(p.b + amount) };
            }) });
    }
    for (const int amount : { 0, 50, 55, 255 }) {
        cases.push_back({ "kontrast " + std::to_string(amount),
            [amount](TBitmap& b) { kontrast(b, static_cast<std::uint8_t>(amount)); },
            eachPixel([amount](Pixel p) {
                return Pixel { contrasted(p.r, amount), contrasted(p.g, amount),
                    contrasted(p.b, amount) };
            }) });
    }
    return cases;
}

class EveryOperationAtLevel : public AtVectorLevel { };

TEST_P(EveryOperationAtLevel, MatchesItsPlainVersionOnRandomPictures)
{
    // Odd sizes, below and across every vector width, with row padding; the largest is split
    // across threads. Each picture is changed both in a store of its own and in one it shares
    // with a copy, which must keep its pixels.
    const std::pair<int, int> sizes[]
        = { { 1, 1 }, { 3, 5 }, { 7, 3 }, { 13, 11 }, { 37, 9 }, { 131, 17 }, { 397, 211 } };
    std::mt19937 random(26);
    for (const LevelCase& c : levelCases()) {
        for (const auto& [width, height] : sizes) {
            SCOPED_TRACE(c.name + ", " + std::to_string(width) + " x " + std::to_string(height));
            const TBitmap original = randomPicture(width, height, c.format, random);
            // Copied pixel by pixel into a bitmap of its own; a plain copy would share its pixels
            // with original and could change along with it.
            const TBitmap copy = eachPixel([](Pixel p) { return p; })(original);
            const TBitmap expected = c.plain(original);
            TBitmap shared(original);
            c.operation(shared);
            expectSamePixels(shared, expected);
            expectSamePixels(original, copy);
            TBitmap own(original);
            // Asking for a writable row gives own its separate pixels before the operation starts.
            own.scanLine(0);
            c.operation(own);
            expectSamePixels(own, expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, EveryOperationAtLevel, everyVectorLevel(), vectorLevelTestName);

} // namespace
