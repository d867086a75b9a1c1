#pragma once
// Copies the frames drawn for the window into the window's own pixels (SDL's window surface):
// as they are when the window shows them at their size, averaged over 2 x 2 pixels at exactly
// half of it, filtered bilinearly at any other size, letterboxed. Only the rows that differ from
// the frame before are copied: frames are drawn in turn into two surfaces, so the one before is
// there to compare with.
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "render/Renderer.h"

namespace host {

// Rows [first, end).
struct RowSpan {
    int first = 0;
    int end = 0;
    bool empty() const { return first >= end; }
};

// The rows outside which two pictures of `height` rows `stride` bytes apart are alike, comparing
// the first `rowBytes` bytes of each row (a stride's padding is not compared); empty when they
// are alike.
RowSpan changedRows(const unsigned char* a, const unsigned char* b, int stride, int rowBytes, int height);

// The colour around a letterboxed frame, and of a new window before its first frame: 0xRRGGBB.
constexpr std::uint32_t kMarginColour = 0x18181C;

// Makes the whole pages of [start, start + size) present and written, their contents kept (first
// touched while a frame is drawn or copied, each page costs that frame a fault). Nothing else may
// write there meanwhile.
void mapInPages(const void* start, std::size_t size);

class FrameCopy {
public:
    FrameCopy(int pixelWidth, int pixelHeight);
    ~FrameCopy();
    FrameCopy(const FrameCopy&) = delete;
    FrameCopy& operator=(const FrameCopy&) = delete;

    // Where the next frame is drawn.
    render::Surface& target();
    // Whether a copy into `window` fitted to `dst` halves the frame: then the frame may leave
    // parts to it (render::Renderer::draw's `leftToWindow`).
    bool halves(const SDL_Surface* window, const SDL_Rect& dst) const;
    // Copies the frame drawn in target() into `window` (32-bit pixels of any order), fitted to
    // `dst` and the rest filled with the margin colour: the rows of `window` it changed, none
    // when the frame is the one before again and `window` still holds that. What the frame left
    // to the window (only when the copy halves it) is copied from the pictures listed in `left`.
    RowSpan copy(SDL_Surface* window, const SDL_Rect& dst, const std::vector<render::HalfCopy>& left = {});
    // What the window's pixels hold is not known: the next copy is whole.
    void invalidate() { m_held = {}; }
    // Once, on a thread: a frame's worth of the main thread's heap is mapped in and given back,
    // so that the first screen to slide in keeps its picture in memory already there (first
    // touched while drawing the slide's first frame, it cost that frame tens of milliseconds).
    // For a quiet moment: mapping in slows what the window and X draw meanwhile.
    void mapInSpare();
    bool spareMappedIn() const { return m_spareMappedIn; }

private:
    struct Workers;
    // What `window` was given last.
    struct Held {
        SDL_Surface* surface = nullptr;
        void* pixels = nullptr;
        int w = 0, h = 0, pitch = 0;
        SDL_Rect dst{};
        bool operator==(const Held&) const;
    };
    static SDL_Rect fit(const SDL_Surface* window, const SDL_Rect& dst);
    RowSpan copyRows(const render::Surface& frame, SDL_Surface* into, const SDL_Rect& dst, RowSpan rows,
                     const std::vector<render::HalfCopy>& left);
    // Window rows [first, end) of the frame halved, and the parts it left copied from `left`.
    void halveRows(const render::Surface& frame, unsigned char* target, int pitch, int first, int end,
                   const std::vector<render::HalfCopy>& left);
    void mapInNext();

    int m_width;
    int m_height;
    std::unique_ptr<render::Surface> m_surfaces[2];
    int m_next = 0;
    Held m_held;
    // The rows of the last frame where it left its own pixels to the window: not what the window
    // shows, so the next frame cannot be compared with them there.
    RowSpan m_leftRows;
    // The frame in SDL's ARGB8888 for a window whose pixels are in another order.
    SDL_Surface* m_staging = nullptr;
    std::unique_ptr<Workers> m_workers;
    // Once the first frame is shown, the memory of the second surface is mapped in on a thread of
    // its own: first touched by the second frame, it cost that frame tens of milliseconds.
    std::thread m_mapIn;
    bool m_mappedIn = false;
    std::thread m_spareIn;
    bool m_spareMappedIn = false;
};

}  // namespace host
