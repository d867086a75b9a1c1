/*
 * Loads pictures by URL through three layers: a memory cache bounded in bytes, files in a disk
 * folder, and downloads through the loader's own HttpClient. A load starts on the main thread with
 * a memory lookup. On a miss, the I/O queue reads and decodes the disk file; the main thread then
 * either finishes the load or starts a download. Downloaded bytes are decoded on the decoder
 * queue, and the main thread stores the picture and queues the disk write on the I/O queue.
 * Completions run on the main thread, at most once, and never after a cancel. A target pointer
 * owns one load at a time, and starting another load for it cancels the previous one.
 */
#include "net/ImageLoader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <unordered_map>

#include "foundation/DispatchQueue.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/RunLoop.h"
#include "net/HttpClient.h"
#include "net/Url.h"
#include "ui/Device.h"
#include "ui/ImageView.h"

namespace net {

// Shared by the handle and by every block of one load; cancelled is atomic because the queues read
// it.
struct ImageLoad::State {
    std::string url;
    std::string key;  // in the memory cache: the URL, and the fit box when the load has one
    const void* target = nullptr;
    ImageLoadCompletion completion;  // main thread
    std::shared_ptr<HttpTask> task;  // main thread
    std::atomic<bool> cancelled{false};
    bool finished = false;  // main thread
    ui::DecodeLimits limits;  // set when the load starts
};

void ImageLoad::cancel() {
    // Does nothing once the load has finished, or on a second call. Otherwise the completion is
    // dropped so it can never run, and any download is cancelled.
    if (m_state->finished || m_state->cancelled.exchange(true)) return;
    m_state->completion = nullptr;
    if (auto task = std::move(m_state->task)) task->cancel();
}

bool ImageLoad::isCancelled() const { return m_state->cancelled.load(); }
bool ImageLoad::isFinished() const { return m_state->finished; }
const std::string& ImageLoad::url() const { return m_state->url; }

namespace {

constexpr char kDiskMagic[4] = {'M', 'Z', 'I', '1'};

// 64-bit FNV-1a: file names only. The file also records its URL, so a collision is a miss,
// never the wrong picture.
std::string hashName(const std::string& url) {
    // FNV-1a over the URL bytes, printed as 16 lowercase hex digits, most significant first, with
    // ".img" added.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : url) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, hash >>= 4) out[i] = hex[hash & 0xF];
    return out + ".img";
}

double scaleFor(const std::string& url) {
    if (url.find("@3x.") != std::string::npos) return 3.0;
    if (url.find("@2x.") != std::string::npos) return 2.0;
    return 1.0;
}

// Only a regular file is read: a named pipe or a device in its place would block the loader's
// one I/O thread (and every picture behind it). A file larger than any picture kept is damaged.
std::optional<foundation::Bytes> readCacheFile(const std::filesystem::path& file, const std::string& url,
                                               std::size_t maxBytes) {
    // O_NOFOLLOW refuses a symbolic link in the file's place, and O_NONBLOCK keeps the open of a
    // named pipe from waiting for a writer.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    // Layout: the four magic bytes, the URL length as a native-order 32-bit number, the URL, then
    // the picture bytes. Example: a 40-byte URL gives a 48-byte header, so with a 1,000,000-byte
    // cap a file over 1,000,048 bytes is refused.
    const std::size_t headerBytes = sizeof kDiskMagic + sizeof(std::uint32_t) + url.size();
    const auto size = static_cast<std::size_t>(info.st_size);
    if (size < headerBytes || (maxBytes && size - headerBytes > maxBytes)) return std::nullopt;

    foundation::Bytes contents(size);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, contents.data() + got, size - got);
        // Interrupted reads are retried. A read that ends early, such as on a file shrinking under
        // the reader, is a miss.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        got += static_cast<std::size_t>(n);
    }
    std::uint32_t length = 0;
    std::memcpy(&length, contents.data() + sizeof kDiskMagic, sizeof length);
    // The header must name this exact URL, so a hash collision or a foreign file reads as a miss.
    if (std::memcmp(contents.data(), kDiskMagic, sizeof kDiskMagic) != 0 || length != url.size() ||
        std::memcmp(contents.data() + sizeof kDiskMagic + sizeof length, url.data(), url.size()) != 0)
        return std::nullopt;
    // Only the picture bytes are returned.
    contents.erase(contents.begin(), contents.begin() + static_cast<std::ptrdiff_t>(headerBytes));
    return contents;
}

bool writeAll(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        // A short write continues from where it stopped; a write of zero bytes counts as failure,
        // so the loop cannot spin.
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Written to a fresh temporary file and renamed into place only once every byte is on disk, so
// a full disk or a crash never leaves a short file under the picture's name.
void writeCacheFile(const std::filesystem::path& dir, const std::filesystem::path& file, const std::string& url,
                    const foundation::Bytes& bytes) {
    if (!foundation::paths::ensureDir(dir)) return;
    std::string temporary = (dir / (file.filename().string() + ".XXXXXX")).string();
    // mkostemp replaces the six X characters with a unique suffix and creates the file
    // exclusively, so two writers of the same picture never share a temporary file.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return;
    const std::uint32_t length = static_cast<std::uint32_t>(url.size());
    bool ok = writeAll(fd, kDiskMagic, sizeof kDiskMagic) && writeAll(fd, &length, sizeof length) &&
              writeAll(fd, url.data(), url.size()) && writeAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    // A failed close counts as a failure too, since a delayed write error can surface there.
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temporary.c_str(), file.c_str()) == 0) return;
    // Saved before unlink, which may overwrite errno.
    const int error = errno;
    ::unlink(temporary.c_str());
    foundation::log("image cache: cannot keep " + file.filename().string() + ": " + std::strerror(error));
}

}  // namespace

// Caches and bookkeeping. Held weakly by everything that runs later; the queues and the HTTP
// client live in the loader itself, reached through pointers that the loader clears (on the
// main thread) before it destroys them.
struct ImageLoader::Core {
    Options options;
    HttpClient* http = nullptr;
    foundation::DispatchQueue* io = nullptr;
    foundation::DispatchQueue* decoder = nullptr;

    // Memory cache: least recently used first out, by byte size.
    mutable std::mutex memoryMutex;
    // The back of the list holds the most recently used picture. index maps each key to its list
    // node, so neither lookup nor removal needs a search; both are mutable so that a const lookup
    // can reorder them.
    mutable std::list<std::pair<std::string, std::shared_ptr<ui::Image>>> lru;
    mutable std::unordered_map<std::string, decltype(lru)::iterator> index;
    std::size_t memoryBytes = 0;

    std::map<const void*, std::weak_ptr<ImageLoad::State>> targets;  // main thread

    // A hit moves the entry to the back, making it the last to be evicted.
    std::shared_ptr<ui::Image> lookup(const std::string& url) const {
        std::lock_guard lock(memoryMutex);
        auto it = index.find(url);
        if (it == index.end()) return nullptr;
        lru.splice(lru.end(), lru, it->second);
        return it->second->second;
    }

    void remember(const std::string& url, std::shared_ptr<ui::Image> image) {
        std::lock_guard lock(memoryMutex);
        // Storing a key again replaces its old picture and byte count.
        if (auto it = index.find(url); it != index.end()) {
            memoryBytes -= it->second->second->byteSize();
            lru.erase(it->second);
            index.erase(it);
        }
        // A picture larger than the whole limit is not kept at all, although the old entry under
        // that key has already been dropped.
        if (image->byteSize() > options.memoryLimitBytes) return;
        memoryBytes += image->byteSize();
        lru.emplace_back(url, std::move(image));
        index[url] = std::prev(lru.end());
        // Example: with a 10 MB limit, 9 MB held and a 3 MB picture added, the oldest pictures go
        // until 10 MB or less remain; the new one, at the back, would go last.
        while (memoryBytes > options.memoryLimitBytes && !lru.empty()) {
            memoryBytes -= lru.front().second->byteSize();
            index.erase(lru.front().first);
            lru.pop_front();
        }
    }

    void forgetAll() {
        std::lock_guard lock(memoryMutex);
        lru.clear();
        index.clear();
        memoryBytes = 0;
    }

    std::filesystem::path directory() const {
        // A configured folder takes precedence over "images" inside the platform cache folder.
        return options.diskDirectory.empty() ? foundation::paths::cacheDir() / "images" : options.diskDirectory;
    }

    void finish(const std::shared_ptr<ImageLoad::State>& load, std::shared_ptr<ui::Image> image, ImageCacheType type) {
        // Main thread only. A load ends once: later calls, and calls after cancel, do nothing.
        if (load->cancelled || load->finished) return;
        load->finished = true;
        load->task.reset();
        if (load->target) {
            auto it = targets.find(load->target);
            // The entry is erased only if the map still points at this load, since a newer load
            // for the same target may have taken the slot.
            if (it != targets.end() && it->second.lock() == load) targets.erase(it);
        }
        // Moved out first, so the completion is released whatever it does.
        auto completion = std::move(load->completion);
        if (completion) completion(std::move(image), type, load->url);
    }

    static void download(const std::weak_ptr<Core>& weak, const std::shared_ptr<ImageLoad::State>& load,
                         const std::filesystem::path& dir);
    static void decode(const std::weak_ptr<Core>& weak, const std::shared_ptr<ImageLoad::State>& load,
                       foundation::Bytes bytes, const std::filesystem::path& dir);
};

void ImageLoader::Core::download(const std::weak_ptr<Core>& weak, const std::shared_ptr<ImageLoad::State>& load,
                                 const std::filesystem::path& dir) {
    auto core = weak.lock();
    // Runs on the main thread. While the loader is being torn down, http is null and the load
    // stops here without a completion.
    if (!core || !core->http || load->cancelled) return;
    // The task is kept so that cancel can stop the download; the HTTP completion runs on the main
    // thread.
    load->task = core->http->get(load->url, [weak, load, dir](const HttpResponse& response) {
        auto core = weak.lock();
        if (!core || load->cancelled) return;
        // Any failure, including a status outside 2xx, ends the load with no picture.
        if (!response.succeeded()) {
            core->finish(load, nullptr, ImageCacheType::None);
            return;
        }
        decode(weak, load, response.body, dir);
    });
}

void ImageLoader::Core::decode(const std::weak_ptr<Core>& weak, const std::shared_ptr<ImageLoad::State>& load,
                               foundation::Bytes bytes, const std::filesystem::path& dir) {
    auto core = weak.lock();
    if (!core || !core->decoder) return;
    // The raw bytes travel with the block because they, not the decoded picture, are what gets
    // written to disk.
    core->decoder->async([weak, load, dir, bytes = std::move(bytes)]() mutable {
        if (load->cancelled) return;
        auto image = ui::decodeImage(bytes, scaleFor(load->url), load->limits);
        foundation::RunLoop::main().post(weak, [load, dir, image, bytes = std::move(bytes)](Core& core) mutable {
            if (image) {
                // Stored under the load's key (URL and box). The disk file is named by the URL
                // alone, so every box is decoded again from the same file.
                core.remember(load->key, image);
                if (core.io) {
                    const auto file = dir / hashName(load->url);
                    core.io->async([dir, file, url = load->url, bytes = std::move(bytes)] {
                        writeCacheFile(dir, file, url, bytes);
                    });
                }
            }
            // A downloaded picture is reported as ImageCacheType::None; so is a failed decode,
            // with a null image, which is neither remembered nor written.
            core.finish(load, image, ImageCacheType::None);
        });
    });
}

ImageLoader& ImageLoader::shared() {
    static ImageLoader loader;
    return loader;
}

// The loader's threads: kept out of Core so that Core, which a worker may hold last, never has
// to join one of them.
struct ImageLoader::Threads {
    // The loader's destructor resets these explicitly: the HTTP client first, then the decoder,
    // then I/O.
    std::unique_ptr<HttpClient> http;
    std::unique_ptr<foundation::DispatchQueue> io;
    std::unique_ptr<foundation::DispatchQueue> decoder;
};

ImageLoader::ImageLoader() : ImageLoader(Options{}) {}

ImageLoader::ImageLoader(Options options) : m_core(std::make_shared<Core>()), m_threads(std::make_unique<Threads>()) {
    foundation::RunLoop::main();  // outlives this loader
    m_core->options = std::move(options);
    HttpClient::Options httpOptions;
    httpOptions.timeoutSeconds = m_core->options.timeoutSeconds;
    httpOptions.maxResponseBytes = m_core->options.maxDownloadBytes;
    m_threads->http = std::make_unique<HttpClient>(httpOptions);
    m_threads->io = std::make_unique<foundation::DispatchQueue>("image-io", 1);
    m_threads->decoder = std::make_unique<foundation::DispatchQueue>("image-decode", 2);
    // Core gets plain pointers, and the destructor nulls them before the objects themselves go.
    m_core->http = m_threads->http.get();
    m_core->io = m_threads->io.get();
    m_core->decoder = m_threads->decoder.get();
}

ImageLoader::~ImageLoader() {
    // Each load still registered for a target is cancelled, so its completion never runs.
    for (auto& [target, weak] : m_core->targets)
        if (auto state = weak.lock()) ImageLoad(state).cancel();
    m_core->targets.clear();
    // The pointers are cleared before the threads go, so blocks that run later find no client or
    // queue to use.
    m_core->http = nullptr;
    m_core->io = nullptr;
    m_core->decoder = nullptr;
    m_threads->http.reset();
    m_threads->decoder.reset();
    m_threads->io.reset();
}

std::shared_ptr<ImageLoad> ImageLoader::load(const std::string& url, ImageLoadCompletion completion) {
    return load(nullptr, url, std::move(completion));
}

std::shared_ptr<ImageLoad> ImageLoader::load(const void* target, const std::string& url,
                                             ImageLoadCompletion completion) {
    return load(target, url, std::move(completion), 0, 0);
}

std::shared_ptr<ImageLoad> ImageLoader::load(const void* target, const std::string& url,
                                             ImageLoadCompletion completion, int fitWidth, int fitHeight) {
    // A target holds one load at a time, so the earlier one is cancelled before anything else
    // happens.
    if (target) cancelLoad(target);
    auto state = std::make_shared<ImageLoad::State>();
    state->url = url;
    state->limits = m_core->options.decodeLimits;
    // A negative limit in the options switches box fitting off, and the key is then the URL alone.
    const bool fits = state->limits.fitWidth >= 0 && state->limits.fitHeight >= 0;
    if (!fits || fitWidth <= 0 || fitHeight <= 0) {
        state->key = url;
    } else {
        // The target's own box, so the picture is drawn at its own pixels; kept apart from the
        // same URL fitted to another box.
        if (state->limits.fitWidth > 0 && state->limits.fitHeight > 0) {
            // Example: an options limit of 150x150 and a box of 200x100 give limits of 150x100 and
            // the key "url\n150x100"; an options limit of 0 leaves the box as given.
            fitWidth = std::min(fitWidth, state->limits.fitWidth);
            fitHeight = std::min(fitHeight, state->limits.fitHeight);
        }
        state->limits.fitWidth = fitWidth;
        state->limits.fitHeight = fitHeight;
        state->key = url + '\n' + std::to_string(fitWidth) + 'x' + std::to_string(fitHeight);
    }
    state->target = target;
    state->completion = std::move(completion);
    auto handle = std::make_shared<ImageLoad>(state);
    Core& core = *m_core;

    // An invalid URL completes synchronously with no picture, before load returns.
    if (!parseUrl(url)) {
        core.finish(state, nullptr, ImageCacheType::None);
        return handle;
    }
    auto image = core.lookup(state->key);
    // The picture kept unfitted serves as well when it is no larger than the box.
    if (!image && state->key != url)
        if (auto whole = core.lookup(url);
            whole && whole->pixelWidth() <= state->limits.fitWidth && whole->pixelHeight() <= state->limits.fitHeight)
            image = std::move(whole);
    // A memory hit also completes before load returns, with ImageCacheType::Memory, and never
    // registers the target.
    if (image) {
        core.finish(state, std::move(image), ImageCacheType::Memory);
        return handle;
    }
    // The target is registered only on the asynchronous path, where cancelLoad can still reach the
    // load.
    if (target) core.targets[target] = state;

    const auto dir = core.directory();  // read here: the folders are the main thread's business
    // No more pixels than the screen shows (read here: the device profile is the main thread's).
    if (state->limits.fitWidth == 0 && state->limits.fitHeight == 0) {
        const ui::Screen& screen = ui::Screen::main();
        // Example: a screen of 375x667 points at scale 3 gives a limit of 1125x2001 pixels.
        state->limits.fitWidth = static_cast<int>(std::ceil(screen.bounds().width() * screen.scale()));
        state->limits.fitHeight = static_cast<int>(std::ceil(screen.bounds().height() * screen.scale()));
    }
    const std::size_t maxBytes = core.options.maxDownloadBytes;
    std::weak_ptr<Core> weak = m_core;
    // Runs on the I/O queue, so the file read and its decode happen off the main thread.
    core.io->async([weak, state, dir, maxBytes] {
        if (state->cancelled) return;
        const auto file = dir / hashName(state->url);
        std::shared_ptr<ui::Image> image;
        if (auto bytes = readCacheFile(file, state->url, maxBytes)) {
            image = ui::decodeImage(*bytes, scaleFor(state->url), state->limits);
            if (!image) {
                std::error_code ec;
                // A file that passes the header check but fails to decode is deleted, so the
                // download replaces it.
                std::filesystem::remove(file, ec);  // damaged: fetch it again
            }
        }
        foundation::RunLoop::main().post(weak, [weak, state, dir, image](Core& core) {
            // A cancel may have come while the I/O block ran, so the flag is checked again here.
            if (state->cancelled) return;
            if (image) {
                core.remember(state->key, image);
                core.finish(state, image, ImageCacheType::Disk);
            } else {
                // A miss or a damaged file falls through to the network.
                Core::download(weak, state, dir);
            }
        });
    });
    return handle;
}

void ImageLoader::cancelLoad(const void* target) {
    // An unknown target is ignored.
    auto it = m_core->targets.find(target);
    if (it == m_core->targets.end()) return;
    auto state = it->second.lock();
    // The entry is erased before the cancel, so it is already gone from the map when the load is
    // cut off.
    m_core->targets.erase(it);
    if (state) ImageLoad(state).cancel();
}

void ImageLoader::loadInto(const std::shared_ptr<ui::ImageView>& view, const std::string& url,
                           std::shared_ptr<ui::Image> placeholder, ImageLoadCompletion completion) {
    if (!view) return;
    // The placeholder, possibly null, shows at once and replaces whatever the view held.
    view->setImage(std::move(placeholder));
    // A picture shown whole in a view of known size is fitted to the view's pixels once, on the
    // decode thread, rather than scaled at every frame.
    int fitWidth = 0, fitHeight = 0;
    // Example: a 100x50-point view at scale 2 gives a 200x100 box; any other content mode, or a
    // view with an empty size, loads unfitted.
    if (view->contentMode() == ui::ContentMode::ScaleAspectFit && view->bounds().width() > 0 &&
        view->bounds().height() > 0) {
        const double scale = ui::Screen::main().scale();
        fitWidth = static_cast<int>(std::ceil(view->bounds().width() * scale));
        fitHeight = static_cast<int>(std::ceil(view->bounds().height() * scale));
    }
    // Weak, so a pending load never keeps the view alive; a null image leaves the placeholder in
    // place.
    std::weak_ptr<ui::ImageView> weakView = view;
    load(view.get(), url,
         [weakView, completion = std::move(completion)](std::shared_ptr<ui::Image> image, ImageCacheType type,
                                                        const std::string& loadedUrl) {
             auto view = weakView.lock();
             if (!view) return;
             if (image) view->setImage(image);
             if (completion) completion(std::move(image), type, loadedUrl);
         },
         fitWidth, fitHeight);
}

// Looks up the unfitted key only, so pictures fitted to a box are not found by their URL.
std::shared_ptr<ui::Image> ImageLoader::memoryImage(const std::string& url) const { return m_core->lookup(url); }

void ImageLoader::clearMemory() { m_core->forgetAll(); }

void ImageLoader::clearDisk(std::function<void()> done) {
    const auto dir = m_core->directory();
    // Queued on the I/O queue, so it runs after the reads and writes queued before it. The memory
    // cache stays as it is, and done runs on the main thread.
    m_core->io->async([dir, done = std::move(done)]() mutable {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        if (ec) foundation::log("image cache: cannot clear " + dir.string() + ": " + ec.message());
        if (done) foundation::RunLoop::main().post(std::move(done));
    });
}

std::filesystem::path ImageLoader::diskDirectory() const { return m_core->directory(); }

// The same path the writer uses; the file need not exist.
std::filesystem::path ImageLoader::diskPathFor(const std::string& url) const {
    return m_core->directory() / hashName(url);
}

void ImageLoader::waitForQueues() {
    // Blocks the caller until the decoder queue is idle, then until the I/O queue is.
    m_core->decoder->waitIdle();
    m_core->io->waitIdle();
}

HttpClient& ImageLoader::httpClient() { return *m_core->http; }

}  // namespace net
