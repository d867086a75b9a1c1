// The social clients' shared pieces: the previews' JPEG encoding and the strict callback form.
#include <gtest/gtest.h>

#include <cstring>

#include "services/Companions.h"
#include "ui/ImageDecoder.h"
#include "ui/ImageEncoder.h"

namespace {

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

    EXPECT_FALSE(ui::jpegRepresentation(ui::Image(0, 0), 1.0));
}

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
    for (const std::string bad : {"", "1x", " 1", "99999999999", "0x10", "+"}) EXPECT_FALSE(cb::integer(bad)) << bad;
    EXPECT_NE(cb::newSerial(), cb::newSerial());
}

}  // namespace
