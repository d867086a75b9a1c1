// The social clients' shared pieces: the previews' JPEG encoding, the strict callback form and
// the hand-over of requests to the companion apps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "services/Companions.h"
#include "ui/Application.h"
#include "ui/ImageDecoder.h"
#include "ui/ImageEncoder.h"

namespace {

// A 40×20 image of one colour is encoded at quality 1.0. The output must start with the JPEG
// start-of-image bytes 0xFF 0xD8 and decode back to the same size. Reading a pixel as a 32-bit
// value, red is in bits 16–23 and blue in bits 0–7, and each must come back within 4 of its source
// value.
TEST(JpegRepresentation, RoundTripsThePicture) {
    ui::Image image(40, 20);
    auto* pixels = reinterpret_cast<std::uint32_t*>(image.data());
    for (int i = 0; i < 40 * 20; ++i) pixels[i] = 0xFF2080E0u;  // opaque blue
    const auto jpeg = ui::jpegRepresentation(image, 1.0);
    ASSERT_TRUE(jpeg);
    ASSERT_GT(jpeg->size(), 2u);
    EXPECT_EQ((*jpeg)[0], 0xFF);
    EXPECT_EQ((*jpeg)[1], 0xD8);
    auto decoded = ui::decodeImage(*jpeg);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixelWidth(), 40);
    EXPECT_EQ(decoded->pixelHeight(), 20);
    const std::uint32_t p = reinterpret_cast<const std::uint32_t*>(decoded->data())[0];
    EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 0x20, 4);
    EXPECT_NEAR(static_cast<int>(p & 0xFF), 0xE0, 4);

    // An image with no pixels gives no JPEG.
    EXPECT_FALSE(ui::jpegRepresentation(ui::Image(0, 0), 1.0));
}

// Pixels are premultiplied and come out as if laid over white. A fully clear pixel decodes to 255
// in every channel. For the right half, alpha 0x80 (128) leaves 255 − 128 = 127 of white showing,
// so red is 0 + 127 = 127 and blue is 0x70 (112) + 127 = 239.
TEST(JpegRepresentation, TransparentPartsComeOutWhite) {
    // A rounded icon's corners: clear on the left half, half-covering blue on the right.
    ui::Image image(32, 16);
    auto* pixels = reinterpret_cast<std::uint32_t*>(image.data());
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) pixels[y * 32 + x] = x < 16 ? 0u : 0x80000070u;  // premultiplied
    auto decoded = ui::decodeImage(*ui::jpegRepresentation(image, 1.0));
    ASSERT_TRUE(decoded);
    const auto* out = reinterpret_cast<const std::uint32_t*>(decoded->data());
    auto channel = [](std::uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFF); };
    for (int shift : {16, 8, 0}) EXPECT_NEAR(channel(out[8 * 32 + 4], shift), 255, 4);
    EXPECT_NEAR(channel(out[8 * 32 + 28], 16), 127, 6);
    EXPECT_NEAR(channel(out[8 * 32 + 28], 0), 239, 6);
}

// build percent-encodes values, so "a b&c" survives the round trip. parse takes only the exact
// form: the same scheme, a non-empty path, each listed key exactly once, no other keys,
// well-formed escapes and no trailing '&'. The bad URLs below each break one of these rules.
TEST(CallbackForm, OnlyTheExactFormIsTaken) {
    namespace cb = services::callback;
    const std::string url = cb::build("wb1", "response", {{"serial", "ab"}, {"statusCode", "-1"}, {"type", "a b&c"}});
    auto parsed = cb::parse(url, "wb1", {"serial", "statusCode", "type"}, {"serial", "statusCode", "type"});
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->path, "response");
    EXPECT_EQ(parsed->query.at("type"), "a b&c");
    EXPECT_EQ(cb::integer(parsed->query.at("statusCode")), -1);

    const std::vector<std::string> keys = {"serial", "statusCode"};
    for (const std::string bad : {"wb1://response", "wb12://response?serial=1&statusCode=0", "wb1://?serial=1&statusCode=0",
                                  "wb1://response?serial=1", "wb1://response?serial=1&statusCode=0&serial=2",
                                  "wb1://response?serial=1&statusCode=0&other=1", "wb1://response?serial=%G1&statusCode=0",
                                  "wb1://response?serial=1&statusCode=0&", "wb1://response?serial=%4&statusCode=0",
                                  "x-wb1://response?serial=1&statusCode=0"})
        EXPECT_FALSE(cb::parse(bad, "wb1", keys, keys)) << bad;
    // integer accepts only a whole decimal number in range. It rejects an empty string, trailing
    // characters, a leading space, a value too large, hex notation and a lone sign.
    for (const std::string bad : {"", "1x", " 1", "99999999999", "0x10", "+"}) EXPECT_FALSE(cb::integer(bad)) << bad;
    // newSerial gives an optional, and two calls in a row must not compare equal.
    EXPECT_NE(cb::newSerial(), cb::newSerial());
}

// A serial is 32 random bytes written as 64 lowercase hex characters; without all 32 bytes there
// is no serial.
TEST(CallbackSerial, ComesWholeFromTheRandomSourceOrNotAtAll) {
    namespace cb = services::callback;
    const auto a = cb::newSerial();
    const auto b = cb::newSerial();
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    EXPECT_EQ(a->size(), 64u);
    EXPECT_EQ(a->find_first_not_of("0123456789abcdef"), std::string::npos) << *a;

    // Interrupted and short reads are read on until the serial is whole.
    std::vector<std::size_t> asked;
    unsigned char next = 0;
    // The fake source gives at most 5 bytes per call, counting up from 0, and fails with EINTR on
    // its second call. newSerial must retry after the interruption and keep asking for what is
    // missing: 32 at first, then 27 after the first 5 bytes. The bytes 0 to 31 in order give the
    // hex string built below.
    cb::setRandomSourceForTesting([&](void* buffer, std::size_t length) -> long {
        asked.push_back(length);
        if (asked.size() == 2) {
            errno = EINTR;
            return -1;
        }
        const std::size_t n = std::min<std::size_t>(length, 5);
        for (std::size_t i = 0; i < n; ++i) static_cast<unsigned char*>(buffer)[i] = next++;
        return static_cast<long>(n);
    });
    const auto pieced = cb::newSerial();
    ASSERT_TRUE(pieced);
    std::string expected;
    for (int i = 0; i < 32; ++i) {
        static const char hex[] = "0123456789abcdef";
        expected += hex[i >> 4];
        expected += hex[i & 15];
    }
    EXPECT_EQ(*pieced, expected);
    EXPECT_EQ(asked.front(), 32u);
    EXPECT_EQ(asked[2], 27u) << "after the interruption, what is still missing";

    // A failing source, or one that gives nothing or too much, makes no serial, and no request
    // goes out without one.
    for (long result : {-1L, 0L, 33L}) {
        cb::setRandomSourceForTesting([result](void*, std::size_t) -> long {
            errno = EIO;
            return result;
        });
        EXPECT_FALSE(cb::newSerial()) << result;
        services::Handover<int> handover("serialtest");
        bool opened = false;
        EXPECT_FALSE(handover.open("share", 1, [&](const std::string&) { return opened = true; })) << result;
        EXPECT_FALSE(opened) << result;
        // Drops the shared application's URL handler for this scheme before the next pass makes
        // another Handover with the same name.
        ui::Application::shared().unregisterURLHandler("serialtest");
    }
    // Passing nullptr puts back the real random source, which works again.
    cb::setRandomSourceForTesting(nullptr);
    EXPECT_TRUE(cb::newSerial());
}

TEST(Handover, TheCompanionReadsEachRequestOnceUnderItsOwnPath) {
    services::Handover<int> handover("handovertest");
    std::vector<std::string> opened;
    auto serial = handover.open("share", 7, [&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    ASSERT_TRUE(serial);
    ASSERT_EQ(opened.size(), 1u);
    const std::string& url = opened[0];
    EXPECT_EQ(url, "handovertest://share?serial=" + *serial);

    EXPECT_FALSE(handover.take("handovertest://login?serial=" + *serial)) << "another path";
    EXPECT_FALSE(handover.take("other://share?serial=" + *serial)) << "another scheme";
    EXPECT_FALSE(handover.take("handovertest://share?serial=" + *services::callback::newSerial()));
    auto taken = handover.take(url);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->first, *serial);
    EXPECT_EQ(taken->second, 7);
    EXPECT_FALSE(handover.take(url)) << "read once";

    // A companion that cannot be opened keeps nothing.
    auto refused = handover.open("share", 8, [&](const std::string& u) {
        opened.push_back(u);
        return false;
    });
    EXPECT_FALSE(refused);
    EXPECT_FALSE(handover.take(opened.back()));
    ui::Application::shared().unregisterURLHandler("handovertest");
}

}  // namespace
