/*
 * Builds the data and pictures the local test server serves, and ties the server's lifetime to a
 * fixture. makePng and makeJpeg encode single-colour images in memory with libpng and libjpeg.
 * smallPuzzleData uses them for the category logos and two puzzle pictures, next to generated
 * puzzle JSON. PuzzleServerFixture starts the server with that data in its constructor and stops
 * it in its destructor. pointGameHere then registers the protocol settings and overrides the
 * game's addresses in the shared Config, so the code under test talks to this server.
 */
#include "support/PuzzleServerFixture.h"

#include <csetjmp>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "foundation/Config.h"
#include "network/PuzzleServerProtocol.h"
#include "social/SocialSettings.h"

namespace testsupport {

namespace {

using json = nlohmann::json;

// This is libpng's write callback. The io pointer is the std::string given to png_set_write_fn, so
// each chunk of encoded bytes is appended to that string.
void appendPng(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), length);
}

// Nothing is buffered outside the string, so a flush has nothing to do.
void flushPng(png_structp) {}

// Answer ids run upward from firstAnswerId, and only the answer at index `correct` gets 1. count
// must not exceed the four texts.
json answers(std::int64_t puzzleId, std::int64_t firstAnswerId, int count, int correct) {
    static const char* texts[] = {"一只鸡", "两只鸭", "三条鱼", "四只鹅"};
    json out = json::array();
    for (int i = 0; i < count; ++i)
        out.push_back({{"id", firstAnswerId + i}, {"puzzle_id", puzzleId}, {"answer", texts[i]}, {"correct", i == correct ? 1 : 0}});
    return out;
}

}  // namespace

std::string makePng(int width, int height, std::uint32_t rgba, bool interlaced) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here. The structs are freed and the failure becomes a
    // C++ exception.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("cannot write a PNG");
    }
    png_set_write_fn(png, &out, appendPng, flushPng);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<std::size_t>(width) * 4);
    for (int x = 0; x < width; ++x) {
        // The colour is packed big-endian: 0x3366CCFF gives the bytes 0x33, 0x66, 0xCC and 0xFF
        // for red, green, blue and alpha.
        row[x * 4 + 0] = static_cast<png_byte>(rgba >> 24);
        row[x * 4 + 1] = static_cast<png_byte>(rgba >> 16);
        row[x * 4 + 2] = static_cast<png_byte>(rgba >> 8);
        row[x * 4 + 3] = static_cast<png_byte>(rgba);
    }
    // With Adam7 this returns the number of passes, and every row must be written once per pass;
    // without interlacing it returns 1. All rows are the same, so one buffer serves every call.
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < height; ++y) png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::string makeJpeg(int width, int height, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the output buffer and sets size when compression finishes. The bytes are
    // copied into the string and the buffer is released with std::free.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * 3);
    for (int x = 0; x < width; ++x) {
        row[x * 3 + 0] = red;
        row[x * 3 + 1] = green;
        row[x * 3 + 2] = blue;
    }
    // next_scanline moves on by one per call, so the single colour row is written image_height
    // times.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&cinfo, &pointer, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string out(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return out;
}

foundation::Bytes toBytes(const std::string& text) { return foundation::Bytes(text.begin(), text.end()); }

puzzleserver::PuzzleData smallPuzzleData() {
    puzzleserver::PuzzleData data;
    const struct {
        std::int64_t id;
        const char* name;
        int puzzles;
    } categories[] = {{1, "脑筋急转弯", 130}, {2, "谜语", 5}, {3, "空的分类", 0}};
    for (const auto& c : categories) {
        const std::string logo = "/images/category/" + std::to_string(c.id) + ".png";
        data.categories.push_back({{"id", c.id}, {"name", c.name}, {"image", logo}});
        data.pictures[logo] = {"image/png", makePng(8, 8, 0x3366CCFFu)};
        json list = json::array();
        for (int i = 1; i <= c.puzzles; ++i) {
            // An id is category * 1000 + index, so category 1's 130 puzzles are 1001 to 1130. Only
            // 1001 and 1002 get a picture path; their bytes are added after the loop.
            const std::int64_t id = c.id * 1000 + i;
            std::string image;
            if (id == 1001) image = "/images/puzzle/1001.png";
            if (id == 1002) image = "/images/puzzle/1002.jpg";
            // count is 2 + i % 3 and the correct index is i % count. So i = 1 gives three answers
            // with the second correct, i = 2 gives four with the third, and i = 3 gives two with
            // the second. Answer ids start at id * 10, for example 10010 for puzzle 1001.
            const int count = 2 + i % 3;
            list.push_back({{"id", id},
                            {"category_id", c.id},
                            {"category_name", c.name},
                            {"title", "第" + std::to_string(i) + "题：什么东西越洗越脏？"},
                            {"difficulty", 1 + i % 5},
                            {"image", image},
                            {"analysis", "水越洗越脏：洗东西的是水，脏的也是水。"},
                            {"answers", answers(id, id * 10, count, i % count)}});
        }
        data.puzzles[c.id] = std::move(list);
    }
    data.pictures["/images/puzzle/1001.png"] = {"image/png", makePng(40, 30, 0xCC3300FFu)};
    data.pictures["/images/puzzle/1002.jpg"] = {"image/jpeg", makeJpeg(32, 24, 0, 153, 51)};
    return data;
}

std::optional<puzzleserver::PuzzleData> samplePuzzleData() {
    return puzzleserver::PuzzleData::loadFolder(std::filesystem::path(MZ_SOURCE_DIR) / "resources" / "sample-data");
}

PuzzleServerFixture::PuzzleServerFixture(puzzleserver::PuzzleData data, puzzleserver::PuzzleServer::Options options)
    : m_server(std::move(data), std::move(options)) {
    std::string error;
    // If the server cannot start, the fixture fails to construct and the exception carries the
    // server's error text.
    if (!m_server.start(&error)) throw std::runtime_error("the puzzle server does not start: " + error);
}

PuzzleServerFixture::~PuzzleServerFixture() { m_server.stop(); }

void PuzzleServerFixture::pointGameHere() {
    PuzzleServerProtocol::registerProtocolSettings();
    // These overrides go into the shared Config, which TestEnvironment clears when it is set up
    // and when it is torn down.
    auto& config = foundation::Config::shared();
    config.setOverride(PuzzleServerProtocol::kPuzzleBaseSetting, m_server.puzzleBase());
    config.setOverride(PuzzleServerProtocol::kShareBaseSetting, m_server.shareBase());
    config.setOverride(PuzzleServerProtocol::kPictureHostSetting, m_server.pictureHost());
    // The Weibo profile request goes to the server's stand-in of the open API.
    config.setOverride(SocialSettings::kSinaApiBaseSetting, m_server.origin());
}

}  // namespace testsupport
