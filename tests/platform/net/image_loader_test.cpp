/*
 * Exercises net::ImageLoader against the local puzzle server. A picture comes from the network
 * first, then from a memory cache, then from a disk cache under the cache directory, and Result
 * records each completion on the main thread. Tests cover loads bound to a target or view that
 * supersede each other, fitting to a view's or the screen's pixels, and refusal of non-pictures
 * and oversized downloads or decodes. They also cover recovery from damaged or non-regular cache
 * entries, writes that fail for lack of room, and eviction within a memory byte budget.
 * loader.waitForQueues() runs wherever a test inspects the disk afterwards.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <fstream>

#include "NetTestSupport.h"
#include "foundation/Paths.h"
#include "net/HttpClient.h"
#include "net/ImageLoader.h"
#include "support/PuzzleServerFixture.h"
#include "support/TestEnvironment.h"
#include "ui/Device.h"
#include "ui/ImageView.h"

using namespace puzzleserver;
using net::ImageCacheType;

namespace {

// Collects what one load's completion reported. completion() captures this, so a Result must stay
// alive while its load can still report.
struct Result {
    int calls = 0;
    bool offMainThread = false;
    std::shared_ptr<ui::Image> image;
    ImageCacheType type = ImageCacheType::None;

    net::ImageLoadCompletion completion() {
        return [this](std::shared_ptr<ui::Image> i, ImageCacheType t, const std::string&) {
            ++calls;
            // Any call off the main thread is remembered, so a single stray call fails the later
            // check.
            if (!foundation::RunLoop::main().isMainThread()) offMainThread = true;
            image = std::move(i);
            type = t;
        };
    }
    // Pumps the main run loop for up to the given seconds, until the completion has run at least
    // once.
    bool wait(double seconds = 10) { return nettest::pumpUntil([this] { return calls > 0; }, seconds); }
};

// Members initialise in order: the server first, then a fresh loader, then the URLs built from the
// server.
class ImageLoaderTest : public testsupport::EnvironmentTest {
protected:
    testsupport::PuzzleServerFixture server;
    net::ImageLoader loader;
    std::string png = server.url("/images/puzzle/1001.png");   // 40 x 30
    std::string jpeg = server.url("/images/puzzle/1002.jpg");  // 32 x 24
};

TEST_F(ImageLoaderTest, ComesFromTheNetworkThenFromMemoryThenFromDisk) {
    Result first;
    loader.load(png, first.completion());
    // The network load does not complete inside load(); the first result comes from pumping.
    EXPECT_EQ(first.calls, 0);
    ASSERT_TRUE(first.wait());
    ASSERT_TRUE(first.image);
    EXPECT_EQ(first.image->pixelWidth(), 40);
    EXPECT_EQ(first.type, ImageCacheType::None);
    EXPECT_FALSE(first.offMainThread);
    // Lets the background disk write finish before the file is checked.
    loader.waitForQueues();
    EXPECT_TRUE(std::filesystem::exists(loader.diskPathFor(png)));
    EXPECT_EQ(loader.diskPathFor(png).parent_path(), foundation::paths::cacheDir() / "images");

    Result second;
    loader.load(png, second.completion());
    EXPECT_EQ(second.calls, 1);  // at once, inside the call
    EXPECT_EQ(second.type, ImageCacheType::Memory);
    // The memory hit hands back the very same image object.
    EXPECT_EQ(second.image, first.image);

    loader.clearMemory();
    Result third;
    loader.load(png, third.completion());
    ASSERT_TRUE(third.wait());
    EXPECT_EQ(third.type, ImageCacheType::Disk);
    ASSERT_TRUE(third.image);
    EXPECT_EQ(third.image->pixelHeight(), 30);
    // A single request across all three loads shows the third came from disk.
    EXPECT_EQ(server.server().requestCount(Endpoint::Picture), 1u);
}

TEST_F(ImageLoaderTest, ANewLoadForTheSameTargetCancelsTheOneStillRunning) {
    server.server().setFault(Endpoint::Picture, {FaultKind::Slow, 0.2});
    int target = 0;
    Result first, second, other;
    // Loads are keyed by target pointer. The later load for &target supersedes the first, while
    // the load for &other, with the same URL, is separate.
    loader.load(&target, png, first.completion());
    loader.load(&other, png, other.completion());  // another target is not touched
    loader.load(&target, jpeg, second.completion());
    ASSERT_TRUE(nettest::pumpUntil([&] { return second.calls && other.calls; }));
    // Pumping 0.4 s, past the 0.2 s slow-down, gives the superseded load time to report if it were
    // going to.
    nettest::pumpFor(0.4);
    EXPECT_EQ(first.calls, 0);
    EXPECT_EQ(second.calls, 1);
    ASSERT_TRUE(second.image);
    EXPECT_EQ(second.image->pixelWidth(), 32);
    EXPECT_EQ(other.calls, 1);
}

TEST_F(ImageLoaderTest, AnImageViewShowsThePlaceholderThenItsLatestPicture) {
    auto view = ui::ImageView::create();
    auto placeholder = std::make_shared<ui::Image>(2, 2);
    Result first, second;
    loader.loadInto(view, png, placeholder, first.completion());
    // The placeholder is set at once, inside loadInto.
    EXPECT_EQ(view->image(), placeholder);
    loader.loadInto(view, jpeg, placeholder, second.completion());
    ASSERT_TRUE(second.wait());
    nettest::pumpFor(0.2);
    // The first load was superseded by the second for the same view, so its completion did not run
    // and the view shows the 32-pixel JPEG.
    EXPECT_EQ(first.calls, 0);
    ASSERT_TRUE(view->image());
    EXPECT_EQ(view->image()->pixelWidth(), 32);

    // A failed load leaves the placeholder; a view that is gone gets nothing.
    Result failed;
    loader.loadInto(view, server.url("/images/puzzle/missing.png"), placeholder, failed.completion());
    ASSERT_TRUE(failed.wait());
    EXPECT_FALSE(failed.image);
    EXPECT_EQ(view->image(), placeholder);

    Result orphan;
    loader.loadInto(view, server.url("/images/category/1.png"), nullptr, orphan.completion());
    // The view is released while its load is still running; the pump gives the answer time to
    // arrive.
    view.reset();
    nettest::pumpFor(0.3);
    EXPECT_EQ(orphan.calls, 0);
}

TEST_F(ImageLoaderTest, AViewShowingThePictureWholeGetsItAtItsOwnPixels) {
    const double scale = ui::Screen::main().scale();
    auto viewOfSide = [](double side, ui::ContentMode mode) {
        auto view = ui::ImageView::create();
        view->setFrame({0, 0, side, side});
        view->setContentMode(mode);
        return view;
    };
    struct Case {
        double side;
        ui::ContentMode mode;
        int pixelWidth, pixelHeight;
    };
    // Box sides in pixels are the view's side in points times the screen scale, rounded up.
    const int small = int(std::ceil(10 * scale)), mid = int(std::ceil(20 * scale));
    // At scale 2, small is 20 and the fit gives 20 x 15. mid is 40, already the picture's width,
    // so the picture stays 40 x 30 and is not enlarged. Aspect fill and a zero-size view get the
    // full picture.
    const Case cases[] = {
        {10, ui::ContentMode::ScaleAspectFit, small, int(std::lround(30.0 * small / 40))},
        {20, ui::ContentMode::ScaleAspectFit, std::min(mid, 40), std::min(int(std::lround(30.0 * mid / 40)), 30)},
        {10, ui::ContentMode::ScaleAspectFill, 40, 30},  // cropped, not shrunk: the whole picture
        {10, ui::ContentMode::ScaleAspectFit, small, int(std::lround(30.0 * small / 40))},  // from memory
        {0, ui::ContentMode::ScaleAspectFit, 40, 30},  // no size yet
    };
    std::vector<std::shared_ptr<ui::Image>> shown;
    for (const auto& c : cases) {
        auto view = viewOfSide(c.side, c.mode);
        Result r;
        loader.loadInto(view, png, nullptr, r.completion());
        ASSERT_TRUE(r.wait());
        // Lets the loader's background work end before the next view loads.
        loader.waitForQueues();
        ASSERT_TRUE(view->image());
        EXPECT_EQ(view->image()->pixelWidth(), c.pixelWidth) << c.side;
        EXPECT_EQ(view->image()->pixelHeight(), c.pixelHeight) << c.side;
        EXPECT_NEAR(view->image()->width(), 40, 1);  // the size in points stays, so layout does
        EXPECT_NEAR(view->image()->height(), 30, 1);
        shown.push_back(view->image());
    }
    // The repeated 10-point case gets the identical fitted object from memory.
    EXPECT_EQ(shown[3], shown[0]);
    // All five views are served from a single download.
    EXPECT_EQ(server.server().requestCount(Endpoint::Picture), 1u);
}

TEST_F(ImageLoaderTest, WhatIsNoPictureEndsInAnError) {
    struct Case {
        std::string url;
        bool atOnce;
    } cases[] = {
        {"abcdefghij", true},
        {"", true},
        {server.url("/images/puzzle/missing.png"), false},
        {server.url("/v1/quorbel/category/list"), false},  // JSON, not a picture
        {"http://127.0.0.1:1/x.png", false},
    };
    // Malformed and empty URLs fail inside load(). A 404, a JSON answer and a refused connection
    // fail only after pumping. Each case ends with a null image and type None.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        Result r;
        loader.load(c.url, r.completion());
        EXPECT_EQ(r.calls, c.atOnce ? 1 : 0);
        ASSERT_TRUE(r.wait());
        EXPECT_FALSE(r.image);
        EXPECT_EQ(r.type, ImageCacheType::None);
    }
}

TEST_F(ImageLoaderTest, PicturesOverTheDecodeCapAreRefused) {
    net::ImageLoader::Options options;
    // The limits act as width, height and pixel count. The 40 x 30 picture exceeds both the
    // 20-pixel width and the 400 pixels (it has 1200), so it is refused.
    options.decodeLimits = {20, 20, 400};
    net::ImageLoader small(options);
    Result r;
    small.load(png, r.completion());
    ASSERT_TRUE(r.wait());
    EXPECT_FALSE(r.image);
}

TEST_F(ImageLoaderTest, ADownloadPastAFewMegabytesIsRefused) {
    // A small picture that a picture host pads: the decoder would take it, the download cap
    // does not let it in (each running download may hold up to the cap).
    auto data = testsupport::smallPuzzleData();
    const std::string picture = testsupport::makePng(40, 30, 0xFF0000FF);
    // ok.png carries 1 MiB of trailing zeros and huge.png 12 MiB; only the first must be shown.
    data.pictures["/images/padded/ok.png"] = {"image/png", picture + std::string(1u << 20, '\0')};
    data.pictures["/images/padded/huge.png"] = {"image/png", picture + std::string(12u << 20, '\0')};
    // replaceData swaps the server's whole data set for this copy with the padded pictures added.
    server.server().replaceData(std::move(data));
    for (const auto& [path, shown] : {std::pair{"/images/padded/ok.png", true}, {"/images/padded/huge.png", false}}) {
        SCOPED_TRACE(path);
        Result r;
        loader.load(server.url(path), r.completion());
        ASSERT_TRUE(r.wait(30));
        EXPECT_EQ(r.image != nullptr, shown);
    }
}

TEST_F(ImageLoaderTest, ADamagedDiskEntryIsFetchedAgain) {
    Result first;
    loader.load(png, first.completion());
    ASSERT_TRUE(first.wait());
    loader.waitForQueues();
    const auto file = loader.diskPathFor(png);
    // Cutting the cached file to half its size leaves bytes that no longer decode.
    std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
    loader.clearMemory();
    Result again;
    loader.load(png, again.completion());
    ASSERT_TRUE(again.wait());
    ASSERT_TRUE(again.image);
    // Type None and a second request show the damaged entry was passed over and the picture
    // fetched again.
    EXPECT_EQ(again.type, ImageCacheType::None);
    EXPECT_EQ(server.server().requestCount(Endpoint::Picture), 2u);
}

TEST_F(ImageLoaderTest, ClearingTheDiskRunsOnTheLoadersQueueAndKeepsMemory) {
    Result first;
    loader.load(png, first.completion());
    ASSERT_TRUE(first.wait());
    loader.waitForQueues();
    ASSERT_TRUE(std::filesystem::exists(loader.diskPathFor(png)));
    bool cleared = false;
    bool clearedOnMain = false;
    // The callback records whether it ran on the main thread.
    loader.clearDisk([&] {
        cleared = true;
        clearedOnMain = foundation::RunLoop::main().isMainThread();
    });
    ASSERT_TRUE(nettest::pumpUntil([&] { return cleared; }));
    EXPECT_TRUE(clearedOnMain);
    EXPECT_FALSE(std::filesystem::exists(loader.diskPathFor(png)));
    // The memory cache still holds the picture after the disk is cleared.
    EXPECT_TRUE(loader.memoryImage(png));
}

TEST_F(ImageLoaderTest, OnlyARegularFileIsReadFromTheDiskCache) {
    const auto file = loader.diskPathFor(png);
    std::filesystem::create_directories(file.parent_path());
    struct Case {
        const char* name;
        std::function<void()> make;
    } cases[] = {
        {"named pipe", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
        {"folder", [&] { std::filesystem::create_directory(file); }},
        {"link to a good entry", [&] {
             const auto real = file.parent_path() / "elsewhere.img";
             std::filesystem::copy_file(file.string() + ".good", real);
             std::filesystem::create_symlink(real, file);
         }},
    };
    // A good entry to point the link at.
    {
        Result r;
        loader.load(png, r.completion());
        ASSERT_TRUE(r.wait());
        loader.waitForQueues();
        // The valid entry is moved aside to ".good", so each case can build its object at the
        // cache path and the link case can copy it.
        std::filesystem::rename(file, file.string() + ".good");
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Memory and whatever sits at the path are cleared, so the load has to consult the object
        // this case makes.
        loader.clearMemory();
        std::filesystem::remove_all(file);
        c.make();
        const auto requests = server.server().requestCount(Endpoint::Picture);
        Result r;
        loader.load(png, r.completion());
        // The 5-second wait bounds a load stuck opening the pipe.
        const bool arrived = r.wait(5);
        // A reader stuck on the pipe is let go, so a failure ends instead of hanging.
        if (const int fd = ::open(file.c_str(), O_WRONLY | O_NONBLOCK); fd >= 0) ::close(fd);
        ASSERT_TRUE(arrived);
        ASSERT_TRUE(r.image);
        EXPECT_EQ(r.type, ImageCacheType::None);
        EXPECT_EQ(server.server().requestCount(Endpoint::Picture), requests + 1);
        // Lets the loader's disk work for this load finish before the next case removes the path.
        loader.waitForQueues();
    }
}

TEST_F(ImageLoaderTest, ACacheFileIsKeptOnlyWhenWrittenWhole) {
    // A full disk: writes past a few bytes fail.
    std::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails instead of ending the process. The
    // soft limit drops to 16 bytes while the old limits are kept for restoring.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit tight = old;
    tight.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
    Result first;
    loader.load(png, first.completion());
    const bool arrived = first.wait();
    loader.waitForQueues();
    // The limit is restored before any assertion, so a failing assertion cannot leave later tests
    // under a 16-byte limit.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
    ASSERT_TRUE(arrived);
    ASSERT_TRUE(first.image);  // shown all the same
    const auto dir = loader.diskPathFor(png).parent_path();
    EXPECT_FALSE(std::filesystem::exists(loader.diskPathFor(png)));
    // The cache folder may not exist at all; if it does, the failed write must have left nothing
    // in it.
    if (std::filesystem::exists(dir)) {
        EXPECT_TRUE(std::filesystem::is_empty(dir)) << "no temporary file is left";
    }

    // With room again it is fetched and kept whole.
    loader.clearMemory();
    Result second;
    loader.load(png, second.completion());
    ASSERT_TRUE(second.wait());
    // The earlier failed write left nothing on disk, so this load comes from the network and is
    // then stored.
    EXPECT_EQ(second.type, ImageCacheType::None);
    loader.waitForQueues();
    loader.clearMemory();
    Result third;
    loader.load(png, third.completion());
    ASSERT_TRUE(third.wait());
    EXPECT_EQ(third.type, ImageCacheType::Disk);
    ASSERT_TRUE(third.image);
    EXPECT_EQ(third.image->pixelWidth(), 40);
}

TEST_F(ImageLoaderTest, PicturesAreKeptAtTheScreensSizeWithinAByteBudget) {
    auto data = testsupport::smallPuzzleData();
    // Three 2400 x 3000 pictures, far larger than a screen, are served under their own paths.
    for (int i = 0; i < 3; ++i)
        data.pictures["/images/big/" + std::to_string(i) + ".png"] = {"image/png", testsupport::makePng(2400, 3000, 0x336699FFu)};
    server.server().replaceData(std::move(data));
    const ui::Screen& screen = ui::Screen::main();
    // The screen's size in pixels, rounded up, is the default fit box.
    const double boxWidth = std::ceil(screen.bounds().width() * screen.scale());
    const double boxHeight = std::ceil(screen.bounds().height() * screen.scale());

    // The default loader: no more pixels than the screen has, the size in points kept.
    Result big;
    loader.load(server.url("/images/big/0.png"), big.completion());
    ASSERT_TRUE(big.wait(30));
    ASSERT_TRUE(big.image);
    EXPECT_LE(big.image->pixelWidth(), boxWidth);
    EXPECT_LE(big.image->pixelHeight(), boxHeight);
    // Fitting keeps the aspect ratio, so at least one side reaches the box exactly.
    EXPECT_TRUE(big.image->pixelWidth() == boxWidth || big.image->pixelHeight() == boxHeight);
    EXPECT_NEAR(big.image->width(), 2400, 5);
    EXPECT_NEAR(big.image->height(), 3000, 5);  // one scale for both sides: a pixel of rounding

    // A budget of two fitted pictures: the least recently used one goes first.
    net::ImageLoader::Options options;
    // Fitting 2400 x 3000 into 200 x 250 scales both sides by 1/12, giving exactly 200 x 250, or
    // 200,000 bytes at 4 per pixel.
    options.decodeLimits.fitWidth = 200;
    options.decodeLimits.fitHeight = 250;
    // The budget holds two such pictures (400,000 bytes) with 100 bytes to spare, but not three.
    options.memoryLimitBytes = 2 * 200 * 250 * 4 + 100;
    net::ImageLoader budget(options);
    std::vector<std::string> urls;
    for (int i = 0; i < 3; ++i) urls.push_back(server.url("/images/big/" + std::to_string(i) + ".png"));
    for (int i = 0; i < 2; ++i) {
        Result r;
        budget.load(urls[i], r.completion());
        ASSERT_TRUE(r.wait(30));
        ASSERT_TRUE(r.image);
        EXPECT_EQ(r.image->byteSize(), 200u * 250u * 4u);
    }
    EXPECT_TRUE(budget.memoryImage(urls[0]));  // used again: now the most recent
    Result third;
    // Adding the third exceeds the budget, so the least recently used picture, urls[1], is evicted
    // while urls[0], just touched, stays.
    budget.load(urls[2], third.completion());
    ASSERT_TRUE(third.wait(30));
    EXPECT_TRUE(budget.memoryImage(urls[0]));
    EXPECT_FALSE(budget.memoryImage(urls[1]));
    EXPECT_TRUE(budget.memoryImage(urls[2]));
}

}  // namespace
