// The operations beyond the buttons on pictures wide enough for every vector width and its tail,
// and large enough to be split across three threads, at every vector level and several thread
// counts, against plain versions written from their definitions pixel by pixel. The small
// pictures, the explanations and the parameters' edges have their own tests beside each
// operation's.
#include "at_vector_level.h"
#include "image/bitmap.h"
#include "operation_rows.h"
#include "ops/explain.h"
#include "slow_neighbourhood.h"
#include "test_support.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// A 128-bit integer of the compiler, for the products in otsu(), which grow with the square of the
// pixel count. The prefix keeps pedantic builds from warning about the type.
__extension__ typedef __int128 Wide;

using test::Pixel;
using test::pixelAt;

// Each channel of each pixel from its nine values (red, green, blue), or kept by the ring rule.
TBitmap eachNeighbourhood(
    const TBitmap& before, BorderOption border, const std::function<int(std::array<int, 9>)>& make)
{
    // The result goes into a second picture, so each neighbourhood is read from unchanged pixels,
    // whatever has been written before it.
    TBitmap after = test::marked(before.width(), before.height());
    for (int y = 0; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x) {
            Pixel p = pixelAt(before, x, y);
            p.fourth = 0;
            if (!test::ringKept(before, x, y, border)) {
                const auto values = test::nineValues(before, x, y, border);
                p = { static_cast<std::uint8_t>(make(values[0])),
                    static_cast<std::uint8_t>(make(values[1])),
                    static_cast<std::uint8_t>(make(values[2])), 0 };
            }
            test::setPixel(after, x, y, p);
        }
    }
    return after;
}

// Of nine sorted values, place 0 is the smallest, 4 the median and 8 the largest. The array
// arrives by value, so sorting it leaves the caller's order alone.
std::function<int(std::array<int, 9>)> placeInOrder(std::size_t place)
{
    return [place](std::array<int, 9> values) {
        std::sort(values.begin(), values.end());
        return values[place];
    };
}

// The nine values run row by row from the top left. gx is the right column minus the left and gy
// the bottom row minus the top, each weighted 1, 2, 1, and the middle value v[4] has no part. The
// loop finds the whole-number root, rounded down and capped at 255, without floating point: with
// v[5] and v[7] at 1 and the rest 0, gx and gy are 2, and the root of 8 gives 2.
int sobel(const std::array<int, 9>& v)
{
    const std::int64_t gx = v[2] + 2 * v[5] + v[8] - v[0] - 2 * v[3] - v[6];
    const std::int64_t gy = v[6] + 2 * v[7] + v[8] - v[0] - 2 * v[1] - v[2];
    std::int64_t root = 0;
    while (root < 255 && (root + 1) * (root + 1) <= gx * gx + gy * gy)
        ++root;
    return static_cast<int>(root);
}

// Number k of a seed is computed directly, with no state carried from one draw to the next. The
// noise at a pixel therefore does not depend on the order or the thread in which pixels are done.
// The arithmetic wraps at 64 bits.
std::uint64_t draw(std::uint64_t seed, std::uint64_t k)
{
    std::uint64_t z = seed + (k + 1) * 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

TBitmap eachPixel(const TBitmap& before, const std::function<Pixel(Pixel, std::uint64_t)>& map)
{
    TBitmap after = test::marked(before.width(), before.height());
    for (int y = 0; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x) {
            Pixel p = pixelAt(before, x, y);
            p.fourth = 0;
            // Pixels are numbered row by row from the top, without regard to padding: in a picture
            // 97 wide, (5, 2) is number 199.
            const auto i
                = static_cast<std::uint64_t>(y) * static_cast<std::uint64_t>(before.width())
                + static_cast<std::uint64_t>(x);
            test::setPixel(after, x, y, map(p, i));
        }
    }
    return after;
}

TBitmap salted(const TBitmap& before, std::int64_t anteil, std::uint64_t seed)
{
    return eachPixel(before, [=](Pixel p, std::uint64_t i) {
        // The upper half of the draw decides whether the pixel is hit and the lowest bit whether
        // it turns white or black. The share is a percentage compared in ten-thousandths: 5 hits
        // remainders below 500, 0 hits none and 100 hits all.
        const std::uint64_t r = draw(seed, i);
        if (static_cast<std::int64_t>((r >> 32) % 10000) < 100 * anteil)
            return test::gray(r % 2 == 1 ? 255 : 0);
        return p;
    });
}

TBitmap noisy(const TBitmap& before, std::int64_t staerke, std::uint64_t seed)
{
    return eachPixel(before, [=](Pixel p, std::uint64_t i) {
        std::array<std::uint8_t*, 3> channels { &p.r, &p.g, &p.b };
        for (std::uint64_t c = 0; c < 3; ++c) {
            // Pixel i uses draws 3 * i to 3 * i + 2, so no two channels of the picture share one.
            const std::uint64_t q = draw(seed, 3 * i + c);
            std::int64_t s = 0;
            for (int part = 0; part < 4; ++part)
                s += static_cast<std::int64_t>((q >> (16 * part)) & 0xFFFF);
            // Four 16-bit parts add up to 0 to 262140, and subtracting half of that centres the
            // noise on 0. The division truncates towards zero: at strength 20 the largest sum adds
            // 2621400 / 37837, which is 69.
            const std::int64_t v = *channels[c] + staerke * (s - 131070) / 37837;
            *channels[c] = static_cast<std::uint8_t>(std::clamp<std::int64_t>(v, 0, 255));
        }
        return p;
    });
}

// The weights add up to 256, so a gray pixel keeps its value and white stays 255.
int brightness(Pixel p) { return (77 * p.r + 151 * p.g + 28 * p.b) >> 8; }

TBitmap thresholded(const TBitmap& before, int t)
{
    return eachPixel(
        before, [t](Pixel p, std::uint64_t) { return test::gray(brightness(p) >= t ? 255 : 0); });
}

// Otsu from the brightness of every pixel: for each t both classes counted and summed.
int otsu(const TBitmap& picture)
{
    std::array<Wide, 256> count {};
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            count[static_cast<std::size_t>(brightness(pixelAt(picture, x, y)))] += 1;
    }
    // Stays 128 when all pixels have one brightness, because one class is then empty at every t.
    int best = 128;
    double bestValue = -1;
    for (int t = 1; t <= 255; ++t) {
        Wide n0 = 0, n1 = 0, s0 = 0, s1 = 0;
        for (int v = 0; v < 256; ++v) {
            (v < t ? n0 : n1) += count[static_cast<std::size_t>(v)];
            (v < t ? s0 : s1) += count[static_cast<std::size_t>(v)] * v;
        }
        if (n0 == 0 || n1 == 0)
            continue;
        // This is n0 * n1 times the difference of the two class means, kept in whole numbers up to
        // here so that rounding starts as late as possible.
        const auto d = static_cast<double>(s0 * n1 - s1 * n0);
        const double value = d * d / (static_cast<double>(n0) * static_cast<double>(n1));
        // Strictly greater, so the smallest t wins a tie. With just the brightnesses 10 and 200,
        // every t from 11 to 200 splits alike and 11 is returned.
        if (value > bestValue) {
            bestValue = value;
            best = t;
        }
    }
    return best;
}

TBitmap equalised(const TBitmap& before)
{
    std::array<std::array<std::int64_t, 256>, 3> cdf {};
    for (int y = 0; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x) {
            const Pixel p = pixelAt(before, x, y);
            cdf[0][p.r] += 1;
            cdf[1][p.g] += 1;
            cdf[2][p.b] += 1;
        }
    }
    std::array<std::int64_t, 3> c0 {};
    for (std::size_t c = 0; c < 3; ++c) {
        for (std::size_t v = 1; v < 256; ++v)
            cdf[c][v] += cdf[c][v - 1];
        // The first count above zero belongs to the lowest value present. The picture needs at
        // least one pixel, or the search finds nothing to read.
        c0[c] = *std::find_if(cdf[c].begin(), cdf[c].end(), [](std::int64_t n) { return n > 0; });
    }
    const std::int64_t n = std::int64_t { before.width() } * before.height();
    const auto value = [&](std::size_t c, std::uint8_t v) {
        // A channel with a single value keeps it, as the division below would be by zero.
        if (n == c0[c])
            return v;
        // Rounds half up. For values 10, 10, 20 and 30, c0 is 2, and the results are 0 for 10,
        // (255 + 1) / 2 = 128 for 20 and 255 for 30.
        return static_cast<std::uint8_t>(
            ((cdf[c][v] - c0[c]) * 255 + (n - c0[c]) / 2) / (n - c0[c]));
    };
    return eachPixel(before, [&](Pixel p, std::uint64_t) {
        return Pixel { value(0, p.r), value(1, p.g), value(2, p.b), 0 };
    });
}

struct Case {
    // Also part of the key under which plain results are kept, so no two cases may share a name.
    std::string name;
    std::string id;
    ParameterValues values;
    std::function<TBitmap(const TBitmap&)> plain;
};

std::vector<Case> cases()
{
    std::vector<Case> all;
    for (const BorderOption border : kBorderOptions) {
        const ParameterValues values { FilterSettings { {}, 1, border } };
        const std::string suffix = std::string(" ") + borderName(border);
        // Both captures are by value, because the function made here is called long after this
        // pass of the loop has ended.
        const auto around = [border](std::function<int(std::array<int, 9>)> make) {
            return [border, make](const TBitmap& b) { return eachNeighbourhood(b, border, make); };
        };
        all.push_back({ "median" + suffix, "median", values, around(placeInOrder(4)) });
        all.push_back({ "minimum" + suffix, "minimum", values, around(placeInOrder(0)) });
        all.push_back({ "maximum" + suffix, "maximum", values, around(placeInOrder(8)) });
        all.push_back({ "kantenstaerke" + suffix, "kantenstaerke", values, around(sobel) });
    }
    for (const std::int64_t anteil : { 0, 5, 100 }) {
        all.push_back(
            { "rauschen-salz " + std::to_string(anteil), "rauschen-salz", { anteil, 4294967295 },
                [anteil](const TBitmap& b) { return salted(b, anteil, 4294967295U); } });
    }
    for (const std::int64_t staerke : { 0, 20, 100 }) {
        all.push_back({ "rauschen-gauss " + std::to_string(staerke), "rauschen-gauss",
            { staerke, 3 }, [staerke](const TBitmap& b) { return noisy(b, staerke, 3); } });
    }
    for (const int t : { 0, 1, 128, 255 }) {
        all.push_back({ "schwelle " + std::to_string(t), "schwelle", { std::int64_t { t } },
            [t](const TBitmap& b) { return thresholded(b, t); } });
    }
    all.push_back({ "schwelle otsu", "schwelle", { Named { 0 } },
        [](const TBitmap& b) { return thresholded(b, otsu(b)); } });
    all.push_back({ "ausgleich", "ausgleich", {}, equalised });
    return all;
}

// Where two pictures first differ, for the failure message.
std::string firstDifference(const TBitmap& a, const TBitmap& b)
{
    // Both pictures must have the same size, since b is read at the positions of a.
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (!(pixelAt(a, x, y) == pixelAt(b, x, y)))
                return "first at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
    }
    return "none";
}

class LargePictures : public test::AtVectorLevel { };

TEST_P(LargePictures, MatchThePlainVersionsAtEveryThreadCount)
{
    // A narrow picture with a short vector tail in each row, and one large enough for three
    // slices of rows, with a spare byte behind each row; the second is also given as a 32-bit
    // picture, as the model makes it 24-bit before the operation.
    std::mt19937 random(33);
    const std::pair<int, int> sizes[] = { { 97, 7 }, { 523, 509 } };
    std::vector<TBitmap> pictures;
    for (const auto& [w, h] : sizes)
        pictures.push_back(test::randomPicture(w, h, PixelFormat::Bit24, random));
    pictures.push_back(test::randomPicture(523, 509, PixelFormat::Bit32, random));
    // Few values in part of the large one, so that ranks tie and the strength is not clipped.
    test::mapPixelBytes(pictures[1], [](std::uint8_t v) { return v < 128 ? v % 5 : v; });

    // The plain results do not depend on the level: made once for the whole run.
    static std::map<std::pair<std::string, std::size_t>, TBitmap> plainResults;
    for (const Case& c : cases()) {
        const Operation& row = test::operationRow(c.id);
        for (std::size_t p = 0; p < pictures.size(); ++p) {
            const TBitmap& before = pictures[p];
            // made is true just the first time a case meets a picture, and later levels and thread
            // counts reuse the result. That holds because the fixed seed gives the same pictures
            // at every level and p tells them apart.
            auto [at, made] = plainResults.try_emplace({ c.name, p });
            if (made)
                at->second = c.plain(before);
            for (const int threads : { 1, 2, 3 }) {
                SCOPED_TRACE(c.name + ", " + std::to_string(before.width()) + " x "
                    + std::to_string(before.height()) + ", "
                    + std::to_string(before.bytesPerPixel() * 8) + " bits, "
                    + std::to_string(threads) + " threads");
                // Must stay alive during the run below, and it ends with this pass, before the
                // next count is set.
                const test::ThreadLimit limit(threads);
                const TBitmap after = test::runOn24(row, before, c.values);
                ASSERT_TRUE(test::samePixels(after, at->second))
                    << firstDifference(after, at->second);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Levels, LargePictures, test::everyVectorLevel(), test::vectorLevelTestName);

} // namespace
