// The server client on loopback: a page of 100 puzzles fetched and decoded through AFGetData,
// next to the bare transfer of the same bytes with a blocking curl handle (the bound: what the
// wire and the server cost alone); and a picture served from the loader's memory cache.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <png.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/Paths.h"
#include "foundation/RunLoop.h"
#include "net/ImageLoader.h"
#include "network/AFGetData.h"
#include "puzzleserver/PuzzleServer.h"

namespace {

using json = nlohmann::json;

// libpng's write callback: each chunk of encoded bytes is appended to the std::string that pngOf
// installed as the io pointer.
void appendPng(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

// Encodes a width-by-height RGBA PNG in memory, with red = x, green = y (each cut to one byte, so
// a 300-wide image wraps red after 255), blue 0x80 and alpha opaque.
std::string pngOf(int width, int height) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, and the partial output is dropped as an empty
    // string.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, appendPng, nullptr);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // One row buffer of 4 bytes per pixel, refilled and written for each row.
    std::vector<png_byte> row(static_cast<std::size_t>(width) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            row[x * 4] = static_cast<png_byte>(x);
            row[x * 4 + 1] = static_cast<png_byte>(y);
            row[x * 4 + 2] = 0x80;
            row[x * 4 + 3] = 0xFF;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// One category with 100 puzzles, each with 4 answers where answer a is correct when a == i % 4
// (puzzle 6 marks answer 2). Difficulty runs 1 + i % 5. Only ids divisible by 3 get an image path,
// and only puzzle 3's path has a picture behind it.
puzzleserver::PuzzleData benchData() {
    puzzleserver::PuzzleData data;
    data.categories.push_back({{"id", 1}, {"name", "脑筋急转弯"}, {"image", "/images/category/1.png"}});
    json list = json::array();
    for (int i = 1; i <= 100; ++i) {
        json answers = json::array();
        for (int a = 0; a < 4; ++a)
            answers.push_back({{"id", i * 10 + a}, {"puzzle_id", i}, {"answer", "答案选项第" + std::to_string(a) + "个"},
                               {"correct", a == i % 4 ? 1 : 0}});
        list.push_back({{"id", i},
                        {"category_id", 1},
                        {"category_name", "脑筋急转弯"},
                        {"title", "第" + std::to_string(i) + "题：什么东西有头无脚，有眼无眉，身上长满了鳞？"},
                        {"difficulty", 1 + i % 5},
                        {"image", i % 3 ? "" : "/images/puzzle/" + std::to_string(i) + ".png"},
                        {"analysis", "答案是鱼。鱼有头，没有脚；有眼睛，却没有眉毛；身上长满了鳞片。题目把人的样子套在鱼身上，"
                                     "听的人往往往人身上去想。"},
                        {"answers", answers}});
    }
    // Stored under key 1, the category id that pageUrl asks for.
    data.puzzles[1] = std::move(list);
    data.pictures["/images/puzzle/3.png"] = {"image/png", pngOf(300, 200)};
    return data;
}

// The server member is built from benchData before the body runs. The body starts the server
// before reading puzzleBase() and origin() to build the two URLs.
struct Setup {
    Setup() : server(benchData()) {
        foundation::RunLoop::main();
        foundation::paths::configure("mazzolin-bench", std::filesystem::temp_directory_path() / "mazzolin-net-bench");
        server.start();
        pageUrl = server.puzzleBase() + "puzzle/list/?categoryid=1&page=0&limit=100";
        pictureUrl = server.origin() + "/images/puzzle/3.png";
    }
    puzzleserver::PuzzleServer server;
    std::string pageUrl;
    std::string pictureUrl;
};

// A function-local static, so the first benchmark to run builds the fixture and all three share
// it.
Setup& setup() {
    static Setup s;
    return s;
}

// Each iteration issues one GET and turns the main loop until the callback sets done, with 10 as
// runUntil's limit. Only the last callback's record count is checked, and anything but 100 marks
// the run as an error.
void BM_PageFetchedAndDecoded(benchmark::State& state) {
    auto& s = setup();
    AFGetData& client = AFGetData::sharedInstance();
    std::size_t records = 0;
    for (auto _ : state) {
        bool done = false;
        // A failed fetch sets done to false, so that iteration waits until runUntil's limit.
        client.startGet(s.pageUrl, true, [&](const foundation::Value& result, bool ok) {
            records = result["records"].size();
            done = ok;
        });
        foundation::RunLoop::main().runUntil([&] { return done; }, 10);
    }
    if (records != 100) state.SkipWithError("the page did not arrive whole");
}
BENCHMARK(BM_PageFetchedAndDecoded)->Unit(benchmark::kMicrosecond);

// curl's write callback returns the full size * count it received, so curl keeps going.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// The bound: the same bytes over a blocking handle, nothing decoded.
void BM_PageBareTransfer(benchmark::State& state) {
    auto& s = setup();
    CURL* curl = curl_easy_init();
    std::string body;
    // The easy handle is set up once and reused for every iteration.
    curl_easy_setopt(curl, CURLOPT_URL, s.pageUrl.c_str());
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");  // the same bytes on the wire
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    for (auto _ : state) {
        // Cleared so each iteration holds one response, and page_bytes reports the last one after
        // curl has decoded it.
        body.clear();
        curl_easy_perform(curl);
        benchmark::DoNotOptimize(body.data());
    }
    state.counters["page_bytes"] = static_cast<double>(body.size());
    curl_easy_cleanup(curl);
}
BENCHMARK(BM_PageBareTransfer)->Unit(benchmark::kMicrosecond);

// The first load, outside the timed loop, puts the picture in the loader's memory cache. A failure
// skips the benchmark before any timing.
void BM_PictureFromMemoryCache(benchmark::State& state) {
    auto& s = setup();
    net::ImageLoader& loader = net::ImageLoader::shared();
    bool loaded = false;
    loader.load(s.pictureUrl, [&](std::shared_ptr<ui::Image> image, net::ImageCacheType, const std::string&) {
        loaded = image != nullptr;
    });
    foundation::RunLoop::main().runUntil([&] { return loaded; }, 10);
    if (!loaded) {
        state.SkipWithError("the picture did not load");
        return;
    }
    // Only its address is passed to load, as the target of each request.
    int target = 0;
    for (auto _ : state) {
        net::ImageCacheType type = net::ImageCacheType::None;
        loader.load(&target, s.pictureUrl,
                    [&](std::shared_ptr<ui::Image>, net::ImageCacheType t, const std::string&) { type = t; });
        // type starts as None, so a callback that has not run by the time load returns also counts
        // as not from memory.
        if (type != net::ImageCacheType::Memory) state.SkipWithError("not from memory");
    }
}
BENCHMARK(BM_PictureFromMemoryCache);

}  // namespace
