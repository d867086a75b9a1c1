#pragma once
// The picture loader: a memory cache, a disk cache under the app's cache folder keyed by URL,
// downloads through an HTTP client of its own, decoding off the main thread. One load runs per
// target (an image view): a new load into the same target cancels the one still running.
// Completions run on the main thread and say where the picture came from.
//
// Started on the main thread. A picture already in memory is delivered at once, inside the
// call; everything else arrives later through the main loop.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "ui/Image.h"
#include "ui/ImageDecoder.h"

namespace ui {
class ImageView;
}

namespace net {

class HttpClient;

enum class ImageCacheType { None, Disk, Memory };

// Called once per load that is not cancelled: the picture (null on failure), the cache it came
// from (None for the network or a failure) and the URL asked for.
using ImageLoadCompletion =
    std::function<void(std::shared_ptr<ui::Image> image, ImageCacheType cacheType, const std::string& url)>;

// A running load. Cancelling it means its completion never runs.
class ImageLoad {
public:
    void cancel();
    bool isCancelled() const;
    bool isFinished() const;
    const std::string& url() const;

    struct State;
    explicit ImageLoad(std::shared_ptr<State> state) : m_state(std::move(state)) {}

private:
    std::shared_ptr<State> m_state;
};

class ImageLoader {
public:
    struct Options {
        // Empty: foundation::paths::cacheDir()/images, read at each load (tests move the home).
        std::filesystem::path diskDirectory;
        // The memory cache's budget in decoded bytes; the least recently used go first.
        std::size_t memoryLimitBytes = 64u * 1024u * 1024u;
        // Each running download may hold this much, and the grid's logos all load at once: a
        // picture host that sends endless bodies costs this times the downloads running. A
        // picture is shown at most at the screen's size, which a few MB of PNG or JPEG holds.
        std::size_t maxDownloadBytes = 8u * 1024u * 1024u;
        // A fit box of 0 x 0 means the main screen's size in pixels, read at each load; a
        // negative one, none.
        ui::DecodeLimits decodeLimits;
        double timeoutSeconds = 60.0;
    };

    // The loader the game's image views use.
    static ImageLoader& shared();

    ImageLoader();
    explicit ImageLoader(Options options);
    ~ImageLoader();  // cancels what runs and joins its queues
    ImageLoader(const ImageLoader&) = delete;
    ImageLoader& operator=(const ImageLoader&) = delete;

    // A load with no target.
    std::shared_ptr<ImageLoad> load(const std::string& url, ImageLoadCompletion completion);
    // A load for a target (any address that stands for it): the load still running for the
    // same target is cancelled first.
    std::shared_ptr<ImageLoad> load(const void* target, const std::string& url, ImageLoadCompletion completion);
    void cancelLoad(const void* target);

    // Into an image view: the earlier load into it is cancelled, the placeholder is set at once,
    // and the picture is set when it arrives (on failure the placeholder stays). The completion
    // runs after that, and not at all once the view is gone. A view that shows its picture whole
    // (aspect fit) at a known size gets it fitted to its pixels, its size in points kept.
    void loadInto(const std::shared_ptr<ui::ImageView>& view, const std::string& url,
                  std::shared_ptr<ui::Image> placeholder, ImageLoadCompletion completion);

    std::shared_ptr<ui::Image> memoryImage(const std::string& url) const;
    void clearMemory();
    // Deletes the disk cache on the loader's own queue; `done` runs on the main loop after.
    void clearDisk(std::function<void()> done = {});
    std::filesystem::path diskDirectory() const;
    // Where a URL's picture is kept on disk.
    std::filesystem::path diskPathFor(const std::string& url) const;
    // Blocks until the loader's queues have no work (tests and benchmarks).
    void waitForQueues();

    HttpClient& httpClient();

private:
    // A fit box of pixels (0 x 0: none) narrows the decode limits' one for this load.
    std::shared_ptr<ImageLoad> load(const void* target, const std::string& url, ImageLoadCompletion completion,
                                    int fitWidth, int fitHeight);

    struct Core;
    struct Threads;
    std::shared_ptr<Core> m_core;
    std::unique_ptr<Threads> m_threads;
};

}  // namespace net
