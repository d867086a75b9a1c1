/*
 * Tests ui::decodeImage on PNG and JPEG bytes built by the test fixtures or by hand. Output must
 * be premultiplied native-order ARGB, and damaged input must yield no image. Size limits refuse
 * pictures before decoding, side chunks must not trigger large allocations, and large pictures are
 * shrunk into a fit box while keeping their size in points. Memory checks read the peak resident
 * size from /proc/self/status and, where allowed, reset it through /proc/self/clear_refs, so they
 * rely on Linux.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>

#include <zlib.h>

#include "support/PuzzleServerFixture.h"
#include "ui/ImageDecoder.h"

using testsupport::makeJpeg;
using testsupport::makePng;
using testsupport::toBytes;

namespace {

// Reads one pixel as a 32-bit word in native byte order, at row y times stride plus 4 bytes per
// column. memcpy avoids alignment and aliasing trouble with the byte buffer.
std::uint32_t pixel(const ui::Image& image, int x, int y) {
    std::uint32_t value;
    std::memcpy(&value, image.data() + static_cast<std::size_t>(y) * image.stride() + x * 4, 4);
    return value;
}

TEST(ImageDecoder, PngBecomesPremultipliedNativeArgb) {
    // The plain and the interlaced layout must give the same pixels.
    for (bool interlaced : {false, true}) {
        auto image = ui::decodeImage(toBytes(makePng(5, 3, 0xFF804080u, interlaced)), 2.0);
        ASSERT_TRUE(image) << interlaced;
        EXPECT_EQ(image->pixelWidth(), 5);
        EXPECT_EQ(image->pixelHeight(), 3);
        // At a scale of 2.0, the 5 pixels span 2.5 points.
        EXPECT_DOUBLE_EQ(image->width(), 2.5);
        // Alpha 0x80 scales every channel: 0xFF -> 0x80, 0x80 -> 0x40, 0x40 -> 0x20.
        EXPECT_EQ(pixel(*image, 4, 2), 0x80804020u);
    }
}

TEST(ImageDecoder, JpegIsOpaque) {
    // The last three fixture values set the JPEG's red, green and blue. Lossy coding lets each
    // channel drift by up to 4.
    auto image = ui::decodeImage(toBytes(makeJpeg(16, 8, 200, 40, 10)));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 16);
    const std::uint32_t p = pixel(*image, 7, 3);
    // JPEG carries no alpha, so the top byte must be fully opaque.
    EXPECT_EQ(p >> 24, 0xFFu);
    EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 200, 4);
    EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 40, 4);
    EXPECT_NEAR(static_cast<int>(p & 0xFF), 10, 4);
}

TEST(ImageDecoder, DamagedOrForeignBytesGiveNothing) {
    const std::string png = makePng(64, 64, 0x11223344u);
    const std::string jpeg = makeJpeg(64, 64, 1, 2, 3);
    // The short inputs are the empty string, HTML text, the 8-byte PNG signature alone, half a
    // PNG, and JPEG prefixes of 3 and 40 bytes.
    std::vector<std::string> inputs = {
        "", "<html>not a picture</html>", png.substr(0, 8), png.substr(0, png.size() / 2), jpeg.substr(0, 3),
        jpeg.substr(0, 40),
    };
    // Header intact, the rest scrambled.
    std::mt19937 random(7);
    // The fixed seed of 7 makes the damaged inputs the same on every run.
    for (const std::string& original : {png, jpeg}) {
        for (int i = 0; i < 20; ++i) {
            std::string damaged = original;
            // Scrambling leaves the first 16 bytes alone, which in the PNG covers the signature
            // and the first chunk's length and type. It then hits a byte every 1 to 7 positions.
            for (std::size_t j = 16; j < damaged.size(); j += 1 + random() % 7) damaged[j] = static_cast<char>(random());
            inputs.push_back(damaged);
        }
    }
    for (const auto& input : inputs) {
        auto image = ui::decodeImage(toBytes(input));
        // A damaged JPEG may still decode (grey where data is missing); it must never crash.
        if (input.rfind("\x89PNG", 0) == 0 || input.size() < 50) {
            EXPECT_FALSE(image) << input.size();
        }
    }
}

TEST(ImageDecoder, PicturesOverTheCapAreRefusedBeforeDecoding) {
    // Limits act as width, height and pixel count. 100 x 50 = 5000 pixels passes, 101 wide or 101
    // high fails, and 80 x 80 fails on its 6400 pixels although both sides fit.
    const ui::DecodeLimits limits{100, 100, 5000};
    EXPECT_TRUE(ui::decodeImage(toBytes(makePng(100, 50, 0xFFFFFFFFu)), 1.0, limits));
    EXPECT_FALSE(ui::decodeImage(toBytes(makePng(101, 10, 0xFFFFFFFFu)), 1.0, limits));
    EXPECT_FALSE(ui::decodeImage(toBytes(makePng(80, 80, 0xFFFFFFFFu)), 1.0, limits));  // 6400 pixels
    EXPECT_FALSE(ui::decodeImage(toBytes(makeJpeg(10, 101, 0, 0, 0)), 1.0, limits));
    EXPECT_TRUE(ui::decodeImage(toBytes(makeJpeg(50, 100, 0, 0, 0)), 1.0, limits));
}

// The process's peak resident size, in kB.
long peakResidentKb() {
    // Scans for the VmHWM line. std::stol skips the leading spaces and stops at the unit, and a
    // missing line gives 0.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// Bitwise CRC-32 in the reflected form PNG chunks carry, so hand-built chunks pass the decoder's
// check unless told to be wrong.
std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Four bytes, most significant first, as PNG stores lengths and sizes.
std::string be32(std::uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// A chunk whose length field may claim more than it holds; a wrong CRC when asked.
std::string chunk(const std::string& type, const std::string& data, std::uint32_t claimed, bool badCrc = false) {
    // The CRC covers type and data only, so an inflated length leaves it valid; badCrc flips its
    // lowest bit.
    return be32(claimed) + type + data + be32(crc32(type + data) ^ (badCrc ? 1u : 0u));
}

// A 1 x 1 picture with the chunk put before or after its pixel data.
std::string pngWith(const std::string& side, bool beforeData) {
    const std::string png = makePng(1, 1, 0x11223344u);
    // The IHDR chunk ends at byte 33: an 8-byte signature, 8 bytes of length and type, 13 bytes of
    // data and a 4-byte CRC. IEND is the last 12 bytes, so after-data chunks go just before it.
    const std::size_t ihdrEnd = 8 + 8 + 13 + 4;
    const std::size_t iend = png.size() - 12;
    const std::size_t at = beforeData ? ihdrEnd : iend;
    return png.substr(0, at) + side + png.substr(at);
}

TEST(ImageDecoder, SideChunksAllocateNothingLargeWhateverTheyClaim) {
    // Chunk data is a keyword, two zero bytes and 40 letters, 49 bytes in all, far fewer than the
    // 0x7FFFFFFF the false lengths claim.
    const std::string text = std::string("Comment\0\0", 9) + std::string(40, 'x');
    struct Case {
        const char* name;
        std::string bytes;
        bool decodes;
    } cases[] = {
        {"zTXt claiming 2 GB before the data", pngWith(chunk("zTXt", text, 0x7FFFFFFFu), true), false},
        {"iCCP claiming 2 GB before the data", pngWith(chunk("iCCP", text, 0x7FFFFFFFu), true), false},
        {"unknown chunk claiming 2 GB", pngWith(chunk("prVt", text, 0x7FFFFFFFu), true), false},
        {"zTXt claiming 2 GB after the data", pngWith(chunk("zTXt", text, 0x7FFFFFFFu), false), true},
        {"honest text chunks", pngWith(chunk("tEXt", text, text.size()) + chunk("iTXt", text, text.size()), true), true},
        {"text chunk with a bad checksum", pngWith(chunk("tEXt", text, text.size(), true), true), true},
    };
    const long before = peakResidentKb();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is decoded 15 times, so a large allocation per decode would show in the peak.
        for (int logo = 0; logo < 15; ++logo) {
            auto image = ui::decodeImage(toBytes(c.bytes));
            EXPECT_EQ(static_cast<bool>(image), c.decodes);
        }
    }
    // The peak may grow by less than 64 MB (65,536 kB) over all cases.
    EXPECT_LT(peakResidentKb() - before, 64 * 1024) << "peak grew by kB";
}

TEST(ImageDecoder, LargePicturesComeBackFittedToTheBoxWithTheirPointSize) {
    // The last two limit values are the fit box, and the scale is the smaller of box/width and
    // box/height. So 400 x 200 gives 100 x 50, 30 x 300 gives 10 x 100, 1600 x 1200 gives 100 x
    // 75, and 80 x 60 stays. Empty limits give no box.
    struct Case {
        const char* name;
        std::string bytes;
        ui::DecodeLimits limits;
        int width, height;
        double points;
    } cases[] = {
        {"png wider than the box", makePng(400, 200, 0xFF0000FFu), {8192, 8192, 1u << 24, 100, 100}, 100, 50, 400},
        {"png taller than the box", makePng(30, 300, 0xFF0000FFu), {8192, 8192, 1u << 24, 100, 100}, 10, 100, 30},
        {"jpeg far larger", makeJpeg(1600, 1200, 255, 0, 0), {8192, 8192, 1u << 24, 100, 100}, 100, 75, 1600},
        {"fits already", makePng(80, 60, 0xFF0000FFu), {8192, 8192, 1u << 24, 100, 100}, 80, 60, 80},
        {"no box", makePng(400, 200, 0xFF0000FFu), {}, 400, 200, 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = ui::decodeImage(toBytes(c.bytes), 1.0, c.limits);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelWidth(), c.width);
        EXPECT_EQ(image->pixelHeight(), c.height);
        // The size in points is the source width at scale 1.0, not the reduced pixel width.
        EXPECT_NEAR(image->width(), c.points, 0.5);
        // Still the picture's colour, opaque, at its corners and middle.
        for (auto [x, y] : {std::pair{0, 0}, {c.width - 1, c.height - 1}, {c.width / 2, c.height / 2}})
            EXPECT_NEAR(static_cast<double>(pixel(*image, x, y) >> 16 & 0xFF), 255, 3);
        EXPECT_EQ(pixel(*image, c.width / 2, c.height / 2) >> 24, 0xFFu);
    }
}

// Lets the next peakResidentKb() count from what is resident now.
bool resetPeakResident() {
    // On Linux, writing 5 to clear_refs resets the VmHWM high-water mark to the current resident
    // size. If the file cannot be opened or written, the stream fails and false is returned.
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

// A non-interlaced RGBA picture whose columns alternate between opaque red and transparent.
std::string stripedPng(std::uint32_t width, std::uint32_t height) {
    // Each row starts with a zero filter byte, then 4 bytes per pixel: even columns opaque red,
    // odd columns all zero.
    std::string raw;
    for (std::uint32_t y = 0; y < height; ++y) {
        raw += '\0';
        for (std::uint32_t x = 0; x < width; ++x) raw += x % 2 == 0 ? std::string("\xFF\x00\x00\xFF", 4) : std::string(4, '\0');
    }
    // compressBound sizes a buffer large enough for zlib's output; compress then sets size to the
    // real length.
    uLongf size = compressBound(raw.size());
    std::string packed(size, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size());
    packed.resize(size);
    // IHDR data holds width, height, bit depth 8 and colour type 6 (RGBA), then zero compression,
    // filter and interlace bytes.
    const std::string header = be32(width) + be32(height) + std::string("\x08\x06\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1A\n", 8) + chunk("IHDR", header, 13) + chunk("IDAT", packed, packed.size()) +
           chunk("IEND", "", 0);
}

TEST(ImageDecoder, APngFarLargerThanTheBoxIsReducedRowByRowWithItsColoursAveraged) {
    // Two source pixels, one opaque red and one transparent, make one half-transparent red.
    auto image = ui::decodeImage(toBytes(stripedPng(401, 300)), 1.0, {8192, 8192, 1u << 24, 150, 150});
    ASSERT_TRUE(image);
    // Fitting 401 x 300 into 150 x 150 scales by 150/401, so 300 rows become about 112.2, giving
    // 112. The width in points stays 401.
    EXPECT_EQ(image->pixelWidth(), 150);
    EXPECT_EQ(image->pixelHeight(), 112);
    EXPECT_NEAR(image->width(), 401, 0.5);
    const std::uint32_t p = pixel(*image, 75, 56);
    EXPECT_NEAR(static_cast<int>(p >> 24), 128, 3);
    EXPECT_NEAR(static_cast<int>(p >> 16 & 0xFF), 128, 3);  // premultiplied
    // Green and blue stay zero, since only red and fully transparent pixels were averaged.
    EXPECT_EQ(p & 0xFFFF, 0u);

    // Logos of 4096 x 4096 on a phone: none is ever held at full size (64 MB each).
    const std::string logo = makePng(4096, 4096, 0xFF2040C0u);
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer's shadow memory counts in the resident size";
#endif
    // Without a reset, the peak could already exceed what these decodes need and the check would
    // prove nothing, so the test is skipped.
    if (!resetPeakResident()) GTEST_SKIP() << "the peak resident size cannot be reset here";
    const long before = peakResidentKb();
    for (int i = 0; i < 3; ++i) {
        // 4096 x 4096 fitted into 750 x 1334 scales by 750/4096 to 750 x 750.
        auto fitted = ui::decodeImage(toBytes(logo), 1.0, {8192, 8192, 1u << 24, 750, 1334});
        ASSERT_TRUE(fitted);
        EXPECT_EQ(fitted->pixelWidth(), 750);
    }
    // Three decodes in a row must raise the peak by less than 24 MB, well under one full-size
    // copy.
    EXPECT_LT(peakResidentKb() - before, 24 * 1024) << "peak grew by kB";
}

}  // namespace
