/*
 * Tests how FrameCopy brings a frame drawn into target() to an SDL window surface at a destination
 * rectangle, returning a row span that must hold every window row it changed. changedRows, the row
 * comparison underneath, is tested on its own first. The other tests paint random opaque bands
 * with cairo and check the window against a reference: a fresh FrameCopy copying the whole frame
 * into a window with the same starting fill. Half-size destinations are checked against
 * render::halve, including pictures handed to the window already halved.
 */
#include "host/FrameCopy.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

using host::FrameCopy;
using host::RowSpan;

// Spans are half-open, from the first differing row to one past the last, and only width times 4
// bytes of each row count: with width 3 and stride 16, bytes 12 to 15 are padding, so changing
// only them leaves the span empty.
TEST(ChangedRows, SpanBetweenTheFirstAndLastRowThatDiffer) {
    constexpr int kWidth = 3, kStride = 16, kHeight = 6;  // 4 bytes of padding a row
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> changes;  // row, byte
        RowSpan expected;
    };
    const Case cases[] = {
        {"alike", {}, {0, 0}},
        {"first row", {{0, 0}}, {0, 1}},
        {"last row, last pixel", {{5, 11}}, {5, 6}},
        {"two rows apart", {{1, 4}, {4, 0}}, {1, 5}},
        {"padding only", {{2, 12}, {3, 15}}, {0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> a(kStride * kHeight, 7), b = a;
        // XOR with 1 flips one bit, so b differs from a in exactly the listed bytes.
        for (auto [row, byte] : c.changes) b[row * kStride + byte] ^= 1;
        const RowSpan got = host::changedRows(a.data(), b.data(), kStride, kWidth * 4, kHeight);
        EXPECT_EQ(got.empty(), c.expected.empty()) << c.what;
        if (!c.expected.empty()) {
            EXPECT_EQ(got.first, c.expected.first) << c.what;
            EXPECT_EQ(got.end, c.expected.end) << c.what;
        }
    }
}

// Paints bands of opaque colours, `bands` of them at random rows, over what the surface holds.
void paintBands(render::Surface& frame, std::mt19937& random, int bands) {
    // Each band starts at a random column and runs past the right edge, where cairo clips it, and
    // is 1 to 9 rows tall.
    cairo_t* cr = cairo_create(frame.cairoSurface());
    std::uniform_int_distribution<int> row(0, frame.pixelHeight() - 1), height(1, 9), channel(0, 255);
    for (int i = 0; i < bands; ++i) {
        cairo_set_source_rgb(cr, channel(random) / 255.0, channel(random) / 255.0, channel(random) / 255.0);
        cairo_rectangle(cr, channel(random) % frame.pixelWidth(), row(random), frame.pixelWidth(), height(random));
        cairo_fill(cr);
    }
    cairo_destroy(cr);
}

void copyFrame(const render::Surface& from, render::Surface& to) {
    cairo_t* cr = cairo_create(to.cairoSurface());
    cairo_set_source_surface(cr, from.cairoSurface(), 0, 0);
    // SOURCE replaces the destination pixels instead of blending, so the target ends up holding
    // exactly the source, whatever it held before.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
}

struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

SurfacePtr windowPixels(int w, int h, std::uint32_t format) {
    SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format));
    // Every window and every reference window starts with this same fill, so they agree on pixels
    // the copy never writes.
    SDL_FillRect(s.get(), nullptr, SDL_MapRGB(s->format, 1, 2, 3));
    return s;
}

std::vector<std::uint32_t> rowsOf(const SDL_Surface* s) {
    // Packs the rows without the pitch's padding, 4 bytes a pixel, so surfaces compare by their
    // visible pixels only.
    std::vector<std::uint32_t> out(std::size_t(s->w) * s->h);
    for (int y = 0; y < s->h; ++y)
        std::memcpy(out.data() + std::size_t(y) * s->w, static_cast<const char*>(s->pixels) + y * s->pitch,
                    std::size_t(s->w) * 4);
    return out;
}

// Frame after frame, copying only the changed rows leaves the window's pixels as a whole copy of
// the last frame would, and every row it touched is in the span it returns (the part the window
// is told to show).
TEST(FrameCopy, RowsCopiedLeaveTheWindowAsAWholeCopyWould) {
    // Tall enough that the halving is spread over threads.
    constexpr int kWidth = 64, kHeight = 296;
    struct Case {
        const char* what;
        int windowW, windowH;
        SDL_Rect dst;
        std::uint32_t format;
    };
    const Case cases[] = {
        {"its own size", 64, 296, {0, 0, 64, 296}, SDL_PIXELFORMAT_RGB888},
        {"half", 32, 148, {0, 0, 32, 148}, SDL_PIXELFORMAT_RGB888},
        {"zoomed, letterboxed", 60, 230, {6, 4, 48, 222}, SDL_PIXELFORMAT_RGB888},
        {"pixels in another order", 32, 148, {0, 0, 32, 148}, SDL_PIXELFORMAT_ABGR8888},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::mt19937 random(7);
        FrameCopy copy(kWidth, kHeight);
        auto window = windowPixels(c.windowW, c.windowH, c.format);
        render::Surface drawn(kWidth, kHeight);
        paintBands(drawn, random, 40);
        // Frames 3, 7 and 11 paint nothing, so they repeat the frame before; the others paint 5, 9
        // or 1 bands (frame 1: 1 * 4 + 1 = 5).
        for (int frame = 0; frame < 12; ++frame) {
            // Frames alternate between the two surfaces: each starts from the last one drawn.
            if (frame > 0 && frame % 4 != 3) paintBands(drawn, random, frame % 3 * 4 + 1);
            copyFrame(drawn, copy.target());
            const auto before = rowsOf(window.get());
            const RowSpan span = copy.copy(window.get(), c.dst);
            const auto after = rowsOf(window.get());
            if (frame > 0 && frame % 4 == 3) {
                EXPECT_TRUE(span.empty()) << "frame " << frame << " is the one before";
            }
            // A window row whose bytes changed must lie inside the returned span, or the window
            // would not be told to show it.
            for (int y = 0; y < c.windowH; ++y) {
                const bool touched = std::memcmp(before.data() + y * c.windowW, after.data() + y * c.windowW,
                                                 std::size_t(c.windowW) * 4) != 0;
                if (touched) {
                    EXPECT_TRUE(y >= span.first && y < span.end) << "frame " << frame << ", row " << y;
                }
            }

            FrameCopy whole(kWidth, kHeight);
            auto expected = windowPixels(c.windowW, c.windowH, c.format);
            copyFrame(drawn, whole.target());
            whole.copy(expected.get(), c.dst);
            ASSERT_EQ(after, rowsOf(expected.get())) << "frame " << frame;
        }
    }
}

TEST(FrameCopy, TheFrameShowsAsItIsAtItsSizeAndAveragedAtHalf) {
    constexpr int kWidth = 8, kHeight = 6;
    std::mt19937 random(3);
    FrameCopy copy(kWidth, kHeight);
    paintBands(copy.target(), random, 12);
    render::Surface frame(kWidth, kHeight);
    copyFrame(copy.target(), frame);

    // The window is two columns wider with the frame at x 1, so column 0 lies outside the
    // destination and must hold the margin colour, not the fill.
    auto full = windowPixels(kWidth + 2, kHeight, SDL_PIXELFORMAT_RGB888);
    copy.copy(full.get(), {1, 0, kWidth, kHeight});
    for (int y = 0; y < kHeight; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<char*>(full->pixels) + y * full->pitch);
        EXPECT_EQ(row[0] & 0xFFFFFF, 0x18181Cu) << "the margin";
        for (int x = 0; x < kWidth; ++x) EXPECT_EQ(row[x + 1] & 0xFFFFFF, frame.pixel(x, y) & 0xFFFFFF);
    }

    std::vector<std::uint32_t> halved(kWidth / 2 * kHeight / 2);
    // Reference for the half-size copy: 8 by 6 halves to 4 by 3, 12 pixels in rows of 16 bytes.
    render::halve(frame.data(), frame.stride(), kWidth, kHeight, reinterpret_cast<unsigned char*>(halved.data()),
                  kWidth / 2 * 4);
    auto half = windowPixels(kWidth / 2, kHeight / 2, SDL_PIXELFORMAT_RGB888);
    copyFrame(frame, copy.target());
    // The target now holds the same pixels as the frame copied before, so without invalidate the
    // copy could find no changed rows and leave the new window with its fill.
    copy.invalidate();
    copy.copy(half.get(), {0, 0, kWidth / 2, kHeight / 2});
    auto shown = rowsOf(half.get());
    for (std::size_t i = 0; i < halved.size(); ++i) EXPECT_EQ(shown[i] & 0xFFFFFF, halved[i] & 0xFFFFFF) << i;
}

// A frame may leave parts of itself to a window at half its size, to be copied there from a
// picture halved already; its own pixels there stay as they were. Frame after frame the window
// then shows what a whole copy of the true frame would, also where a part left before is drawn
// again into a frame whose pixels there look unchanged.
TEST(FrameCopy, PartsLeftToAHalfSizeWindowShowAsTheTrueFrame) {
    constexpr int kWidth = 64, kHeight = 296;
    struct Step {
        const char* what;
        int bands;                 // bands painted anew under any picture
        SDL_Rect picture;          // device pixels, even; empty: none
        int shade;                 // the picture's pattern
    };
    const Step steps[] = {
        {"first frame, a part left", 40, {8, 20, 40, 100}, 1},
        {"the same frame", 0, {8, 20, 40, 100}, 1},
        {"gone, the frame's own pixels unchanged there", 0, {}, 0},
        {"at the top", 3, {0, 0, 64, 30}, 2},
        {"at the bottom, another picture", 3, {10, 250, 30, 46}, 3},
        {"all rows", 0, {0, 0, 64, 296}, 4},
        {"all rows, the picture changed", 0, {0, 0, 64, 296}, 5},
        {"gone again", 0, {}, 0},
    };
    std::mt19937 random(11);
    FrameCopy copy(kWidth, kHeight);
    auto window = windowPixels(kWidth / 2, kHeight / 2, SDL_PIXELFORMAT_RGB888);
    const SDL_Rect dst{0, 0, kWidth / 2, kHeight / 2};
    ASSERT_TRUE(copy.halves(window.get(), dst));
    render::Surface under(kWidth, kHeight);  // what the frame draws itself
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // With 0 bands the frame's own pixels stay as they were in the step before.
        paintBands(under, random, step.bands);
        render::Surface truth(kWidth, kHeight);
        copyFrame(under, truth);
        std::vector<std::uint32_t> halved;
        std::vector<render::HalfCopy> left;
        const SDL_Rect& r = step.picture;
        if (r.w > 0) {
            render::Surface picture(r.w, r.h);
            // The shade seeds the pattern, so steps with the same shade paint the same picture.
            std::mt19937 pattern(unsigned(step.shade));
            paintBands(picture, pattern, 30);
            cairo_t* cr = cairo_create(truth.cairoSurface());
            cairo_set_source_surface(cr, picture.cairoSurface(), r.x, r.y);
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_rectangle(cr, r.x, r.y, r.w, r.h);
            cairo_fill(cr);
            cairo_destroy(cr);
            // The first step's 40 by 100 picture halves to 20 by 50, 1000 pixels in rows of 80
            // bytes.
            halved.resize(std::size_t(r.w / 2 * r.h / 2));
            render::halve(picture.data(), picture.stride(), r.w, r.h, reinterpret_cast<unsigned char*>(halved.data()),
                          r.w / 2 * 4);
            // The part left keeps its place and size in the frame's device pixels while its data
            // is already halved.
            left.push_back({reinterpret_cast<const unsigned char*>(halved.data()), r.w / 2 * 4, r.x, r.y, r.w, r.h});
        }
        // The target gets only what the frame draws itself; the picture reaches the window only
        // through the part left, while truth holds both.
        copyFrame(under, copy.target());
        const auto before = rowsOf(window.get());
        const RowSpan span = copy.copy(window.get(), dst, left);
        const auto after = rowsOf(window.get());
        for (int y = 0; y < dst.h; ++y)
            if (std::memcmp(before.data() + y * dst.w, after.data() + y * dst.w, std::size_t(dst.w) * 4) != 0) {
                EXPECT_TRUE(y >= span.first && y < span.end) << "row " << y;
            }

        // The reference copies truth whole, so where a picture is gone the window must show the
        // frame's own pixels again even though the target's rows there did not change.
        FrameCopy whole(kWidth, kHeight);
        auto expected = windowPixels(dst.w, dst.h, SDL_PIXELFORMAT_RGB888);
        copyFrame(truth, whole.target());
        whole.copy(expected.get(), dst);
        ASSERT_EQ(after, rowsOf(expected.get()));
    }
}

}  // namespace
