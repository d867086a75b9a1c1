#include "host/FrameCopy.h"

#include <cairo.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

namespace host {

RowSpan changedRows(const unsigned char* a, const unsigned char* b, int stride, int rowBytes, int height) {
    auto same = [&](int y) {
        const std::ptrdiff_t at = std::ptrdiff_t(y) * stride;
        return std::memcmp(a + at, b + at, std::size_t(rowBytes)) == 0;
    };
    int first = 0;
    while (first < height && same(first)) ++first;
    if (first == height) return {};
    int end = height;
    while (end > first + 1 && same(end - 1)) --end;
    return {first, end};
}

// Threads that halve bands of a frame beside the main thread. The main thread takes bands too,
// so a worker the scheduler is slow to wake costs at most the band it took.
struct FrameCopy::Workers {
    explicit Workers(int count) {
        for (int i = 0; i < count; ++i) threads.emplace_back([this] { loop(); });
    }
    ~Workers() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        for (auto& t : threads) t.join();
    }

    // Runs job(0) ... job(bands - 1), spread over the workers and the caller; returns when all ran
    // and no worker is still in this job.
    void run(int bands, const std::function<void(int)>& work) {
        {
            std::lock_guard lock(mutex);
            job = &work;
            count = bands;
            next.store(0);
            left = bands;
            ++generation;
        }
        wake.notify_all();
        take();
        std::unique_lock lock(mutex);
        done.wait(lock, [&] { return left == 0 && active == 0; });
        // A worker that wakes only now finds no job.
        job = nullptr;
    }

private:
    void take() {
        for (int band; (band = next.fetch_add(1)) < count;) {
            (*job)(band);
            std::lock_guard lock(mutex);
            if (--left == 0) done.notify_all();
        }
    }
    void loop() {
        std::uint64_t seen = 0;
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return stopping || generation != seen; });
            if (stopping) return;
            seen = generation;
            if (!job) continue;
            ++active;
            lock.unlock();
            take();
            lock.lock();
            if (--active == 0) done.notify_all();
        }
    }

    std::vector<std::thread> threads;
    std::mutex mutex;
    std::condition_variable wake, done;
    const std::function<void(int)>* job = nullptr;
    int count = 0;
    std::atomic<int> next{0};
    int left = 0;
    int active = 0;
    std::uint64_t generation = 0;
    bool stopping = false;
};

bool FrameCopy::Held::operator==(const Held& o) const {
    return surface == o.surface && pixels == o.pixels && w == o.w && h == o.h && pitch == o.pitch && dst.x == o.dst.x &&
           dst.y == o.dst.y && dst.w == o.dst.w && dst.h == o.dst.h;
}

FrameCopy::FrameCopy(int pixelWidth, int pixelHeight)
    : m_width(std::max(1, pixelWidth)), m_height(std::max(1, pixelHeight)) {
    for (auto& surface : m_surfaces) surface = std::make_unique<render::Surface>(m_width, m_height);
}

FrameCopy::~FrameCopy() {
    if (m_mapIn.joinable()) m_mapIn.join();
    if (m_spareIn.joinable()) m_spareIn.join();
    m_workers.reset();
    if (m_staging) SDL_FreeSurface(m_staging);
}

render::Surface& FrameCopy::target() {
    if (m_mapIn.joinable()) m_mapIn.join();
    return *m_surfaces[m_next];
}

void mapInPages(const void* start, std::size_t size) {
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pageSize <= 0) return;
    const auto page = std::uintptr_t(pageSize);
    const auto from = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t first = (from + page - 1) / page * page, last = (from + size) / page * page;
    if (last <= first) return;
#ifdef MADV_POPULATE_WRITE
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#endif
    // Made present, a page may still fault at its first write (where a hypervisor keeps page
    // tables of its own, that cost half as much again): each is written once, with what it holds.
    for (std::uintptr_t at = first; at < last; at += page) {
        volatile unsigned char* byte = reinterpret_cast<unsigned char*>(at);
        *byte = *byte;
    }
}

void FrameCopy::mapInNext() {
    m_mappedIn = true;
    // The contents stay as they are: zero, as the first draw expects.
    const render::Surface& next = *m_surfaces[m_next];
    const std::size_t bytes = std::size_t(next.stride()) * std::size_t(next.pixelHeight());
    try {
        m_mapIn = std::thread([pixels = next.data(), bytes] { mapInPages(pixels, bytes); });
    } catch (const std::system_error&) {
        // No thread: the second frame maps it in as it draws.
    }
}

void FrameCopy::mapInSpare() {
    if (m_spareMappedIn) return;
    m_spareMappedIn = true;
    const std::size_t bytes = std::size_t(m_surfaces[0]->stride()) * std::size_t(m_surfaces[0]->pixelHeight());
    // Allocated here, so that it is the main thread's heap; freed on the thread, into that heap.
    if (void* spare = std::malloc(bytes)) {
        try {
            m_spareIn = std::thread([spare, bytes] {
                mapInPages(spare, bytes);
                std::free(spare);
            });
        } catch (const std::system_error&) {
            std::free(spare);
        }
    }
}

void FrameCopy::halveRows(const render::Surface& frame, unsigned char* target, int pitch, int first, int end,
                          const std::vector<render::HalfCopy>& left) {
    // Window pixels [x, x + w) x [y, y + h): the frame's halved, or rows of a picture halved already.
    struct Piece {
        int x, y, w, h;
        const unsigned char* from = nullptr;
        int fromStride = 0;
    };
    std::vector<Piece> pieces;
    if (left.empty()) {
        pieces.push_back({0, first, m_width / 2, end - first});
    } else {
        const cairo_rectangle_int_t band{0, 2 * first, m_width, 2 * (end - first)};
        cairo_region_t* rest = cairo_region_create_rectangle(&band);
        for (const auto& l : left) {
            const cairo_rectangle_int_t r{l.x, l.y, l.width, l.height};
            cairo_region_subtract_rectangle(rest, &r);
        }
        for (int i = 0; i < cairo_region_num_rectangles(rest); ++i) {
            cairo_rectangle_int_t r;
            cairo_region_get_rectangle(rest, i, &r);
            pieces.push_back({r.x / 2, r.y / 2, r.width / 2, r.height / 2});
        }
        cairo_region_destroy(rest);
        for (const auto& l : left) pieces.push_back({l.x / 2, l.y / 2, l.width / 2, l.height / 2, l.pixels, l.stride});
    }
    const unsigned char* source = frame.data();
    const int stride = frame.stride();
    auto run = [&](const Piece& p, int from, int to) {
        unsigned char* out = target + std::ptrdiff_t(from) * pitch + std::ptrdiff_t(p.x) * 4;
        if (!p.from) {
            render::halve(source + std::ptrdiff_t(2 * from) * stride + std::ptrdiff_t(2 * p.x) * 4, stride, 2 * p.w,
                          2 * (to - from), out, pitch);
            return;
        }
        const unsigned char* in = p.from + std::ptrdiff_t(from - p.y) * p.fromStride;
        for (int y = from; y < to; ++y, out += pitch, in += p.fromStride) std::memcpy(out, in, std::size_t(p.w) * 4);
    };
    // A few rows are not worth waking threads for; a whole tablet frame is a millisecond alone.
    constexpr int kBandRows = 64;
    struct Band {
        const Piece* piece;
        int from, to;
    };
    std::vector<Band> bands;
    for (const Piece& p : pieces)
        for (int from = p.y; from < p.y + p.h; from += kBandRows) bands.push_back({&p, from, std::min(p.y + p.h, from + kBandRows)});
    if (bands.size() <= 1) {
        for (const Band& b : bands) run(*b.piece, b.from, b.to);
        return;
    }
    if (!m_workers) {
        const int cores = int(std::thread::hardware_concurrency());
        m_workers = std::make_unique<Workers>(std::clamp(cores - 1, 0, 3));
    }
    m_workers->run(int(bands.size()), [&](int i) { run(*bands[std::size_t(i)].piece, bands[std::size_t(i)].from, bands[std::size_t(i)].to); });
}

RowSpan FrameCopy::copyRows(const render::Surface& frame, SDL_Surface* into, const SDL_Rect& dst, RowSpan rows,
                            const std::vector<render::HalfCopy>& left) {
    auto* pixels = static_cast<unsigned char*>(into->pixels);
    const int pitch = into->pitch;
    unsigned char* origin = pixels + std::ptrdiff_t(dst.y) * pitch + std::ptrdiff_t(dst.x) * 4;
    if (dst.w == m_width && dst.h == m_height) {
        const int stride = frame.stride();
        for (int y = rows.first; y < rows.end; ++y)
            std::memcpy(origin + std::ptrdiff_t(y) * pitch, frame.data() + std::ptrdiff_t(y) * stride,
                        std::size_t(m_width) * 4);
        return {dst.y + rows.first, dst.y + rows.end};
    }
    if (dst.w * 2 == m_width && dst.h * 2 == m_height) {
        const int first = rows.first / 2, end = (rows.end + 1) / 2;
        halveRows(frame, origin, pitch, first, end, left);
        return {dst.y + first, dst.y + end};
    }
    // Any other size: filtered whole, in one go, whatever rows changed. Pixman picks its code by
    // what a paint covers, and a band of rows may come out a shade apart from the same rows
    // painted whole.
    cairo_surface_t* out = cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_RGB24, into->w, into->h, pitch);
    cairo_t* cr = cairo_create(out);
    cairo_rectangle(cr, dst.x, dst.y, dst.w, dst.h);
    cairo_clip(cr);
    cairo_translate(cr, dst.x, dst.y);
    cairo_scale(cr, double(dst.w) / m_width, double(dst.h) / m_height);
    cairo_set_source_surface(cr, frame.cairoSurface(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    // The edges repeat the frame's outer pixels rather than fading into nothing.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_finish(out);
    cairo_surface_destroy(out);
    return {dst.y, dst.y + dst.h};
}

SDL_Rect FrameCopy::fit(const SDL_Surface* window, const SDL_Rect& dst) {
    return {std::clamp(dst.x, 0, window->w), std::clamp(dst.y, 0, window->h),
            std::min(dst.w, window->w - std::clamp(dst.x, 0, window->w)),
            std::min(dst.h, window->h - std::clamp(dst.y, 0, window->h))};
}

bool FrameCopy::halves(const SDL_Surface* window, const SDL_Rect& dst) const {
    if (!window || !window->pixels || window->w <= 0 || window->h <= 0) return false;
    const SDL_Rect f = fit(window, dst);
    return f.w * 2 == m_width && f.h * 2 == m_height;
}

RowSpan FrameCopy::copy(SDL_Surface* window, const SDL_Rect& dst, const std::vector<render::HalfCopy>& left) {
    const render::Surface& now = *m_surfaces[m_next];
    const render::Surface& before = *m_surfaces[1 - m_next];
    m_next = 1 - m_next;
    // The rows where the frame before left its own pixels stale, and this one does.
    const RowSpan staleBefore = m_leftRows;
    m_leftRows = {};
    for (const auto& l : left)
        m_leftRows = m_leftRows.empty() ? RowSpan{l.y, l.y + l.height}
                                        : RowSpan{std::min(m_leftRows.first, l.y), std::max(m_leftRows.end, l.y + l.height)};
    if (!window || !window->pixels || window->w <= 0 || window->h <= 0) {
        m_held = {};
        return {};
    }

    const Held held{window, window->pixels, window->w, window->h, window->pitch, dst};
    const bool whole = !(held == m_held);
    m_held = held;
    RowSpan rows{0, m_height};
    if (!whole) {
        // Those rows go whatever the comparison says; the rest are compared.
        RowSpan forced = staleBefore;
        if (!m_leftRows.empty())
            forced = forced.empty() ? m_leftRows
                                    : RowSpan{std::min(forced.first, m_leftRows.first), std::max(forced.end, m_leftRows.end)};
        if (forced.empty()) {
            rows = changedRows(now.data(), before.data(), now.stride(), m_width * 4, m_height);
        } else {
            const std::ptrdiff_t below = std::ptrdiff_t(forced.end) * now.stride();
            const RowSpan above = changedRows(now.data(), before.data(), now.stride(), m_width * 4, forced.first);
            const RowSpan under = changedRows(now.data() + below, before.data() + below, now.stride(), m_width * 4,
                                              m_height - forced.end);
            rows = {above.empty() ? forced.first : above.first, under.empty() ? forced.end : forced.end + under.end};
        }
    }
    if (rows.empty()) return {};

    // Cairo's ARGB32 is SDL's ARGB8888; a window of 32-bit pixels with red, green and blue in
    // that order takes it as it is (the top byte unused).
    const SDL_PixelFormat* format = window->format;
    const bool direct = format->BytesPerPixel == 4 && format->Rmask == 0x00FF0000 && format->Gmask == 0x0000FF00 &&
                        format->Bmask == 0x000000FF;
    SDL_Surface* into = window;
    if (!direct) {
        if (m_staging && (m_staging->w != window->w || m_staging->h != window->h)) {
            SDL_FreeSurface(m_staging);
            m_staging = nullptr;
        }
        if (!m_staging)
            m_staging = SDL_CreateRGBSurfaceWithFormat(0, window->w, window->h, 32, SDL_PIXELFORMAT_ARGB8888);
        if (m_staging) SDL_SetSurfaceBlendMode(m_staging, SDL_BLENDMODE_NONE);
        if (!m_staging) {
            m_held = {};
            return {};
        }
        into = m_staging;
    }
    const SDL_Rect fit = FrameCopy::fit(into, dst);
    RowSpan out = fit.w > 0 && fit.h > 0 ? copyRows(now, into, fit, rows, left) : RowSpan{};
    if (whole) {
        // The margins around a letterboxed frame.
        const SDL_Rect margins[4] = {{0, 0, into->w, fit.y},
                                     {0, fit.y + fit.h, into->w, into->h - fit.y - fit.h},
                                     {0, fit.y, fit.x, fit.h},
                                     {fit.x + fit.w, fit.y, into->w - fit.x - fit.w, fit.h}};
        for (const SDL_Rect& m : margins)
            if (m.w > 0 && m.h > 0)
                SDL_FillRect(into, &m,
                             SDL_MapRGB(into->format, kMarginColour >> 16 & 0xFF, kMarginColour >> 8 & 0xFF,
                                        kMarginColour & 0xFF));
        out = {0, into->h};
    }
    if (!direct && !out.empty()) {
        SDL_Rect band{0, out.first, into->w, out.end - out.first};
        SDL_Rect to = band;
        if (SDL_BlitSurface(m_staging, &band, window, &to) != 0) m_held = {};
    }
    if (!m_mappedIn) mapInNext();
    return out;
}

}  // namespace host
