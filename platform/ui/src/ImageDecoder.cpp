#include "ui/ImageDecoder.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <cairo.h>
#include <jpeglib.h>
#include <png.h>

// Both decoders report errors by longjmp. Each setjmp lives in a function whose own locals are
// trivially destructible; everything that must survive a jump lives in a job object owned by
// the caller, so no C++ destructor is skipped and nothing is read from a clobbered register.

namespace ui {

namespace {

bool limitsAllow(std::size_t width, std::size_t height, const DecodeLimits& limits) {
    return width > 0 && height > 0 && width <= static_cast<std::size_t>(limits.maxWidth) &&
           height <= static_cast<std::size_t>(limits.maxHeight) && width * height <= limits.maxPixels;
}

std::uint8_t premultiply(std::uint8_t channel, std::uint8_t alpha) {
    return static_cast<std::uint8_t>((channel * alpha + 127) / 255);
}

// ---- PNG ----

struct PngJob {
    const foundation::Bytes* bytes = nullptr;
    std::size_t offset = 0;
    const DecodeLimits* limits = nullptr;
    double scale = 1.0;
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::shared_ptr<Image> image;
    std::vector<png_bytep> rows;
    bool premultiplied = false;  // the reduced path writes native premultiplied ARGB itself
    std::vector<std::uint8_t> row;     // one source row (reduced path)
    std::vector<std::uint32_t> sums;   // premultiplied channel sums per output pixel (reduced path)
};

// The power-of-two reduction (up to maxStep) that keeps a picture no smaller than the box: 1
// when it fits or there is no box. The last step to the box is then a small one.
int reductionFor(unsigned width, unsigned height, const DecodeLimits& limits, int maxStep) {
    if (limits.fitWidth <= 0 || limits.fitHeight <= 0) return 1;
    const double factor = std::min(double(limits.fitWidth) / width, double(limits.fitHeight) / height);
    int step = 1;
    while (step < maxStep && factor * step * 2 <= 1.0) step *= 2;
    return step;
}

// Reads the rows one at a time into an image `step` times smaller, each pixel the mean of its
// step x step block: a picture far larger than the screen never exists at full size.
void readPngReduced(PngJob& job, png_uint_32 width, png_uint_32 height, int step) {
    const int outWidth = static_cast<int>((width + step - 1) / step);
    const int outHeight = static_cast<int>((height + step - 1) / step);
    job.image = std::make_shared<Image>(outWidth, outHeight, job.scale * outWidth / width);
    job.row.resize(static_cast<std::size_t>(width) * 4);
    job.sums.assign(static_cast<std::size_t>(outWidth) * 4, 0);
    for (png_uint_32 y = 0; y < height; ++y) {
        png_read_row(job.png, job.row.data(), nullptr);
        for (png_uint_32 x = 0; x < width; ++x) {
            const std::uint8_t* p = job.row.data() + static_cast<std::size_t>(x) * 4;
            std::uint32_t* sum = job.sums.data() + static_cast<std::size_t>(x / step) * 4;
            const std::uint8_t a = p[3];
            sum[0] += premultiply(p[0], a);
            sum[1] += premultiply(p[1], a);
            sum[2] += premultiply(p[2], a);
            sum[3] += a;
        }
        const bool lastOfBlock = (y + 1) % static_cast<png_uint_32>(step) == 0 || y + 1 == height;
        if (!lastOfBlock) continue;
        const std::uint32_t blockHeight = y % step + 1;
        std::uint8_t* out = job.image->data() + static_cast<std::size_t>(y / step) * job.image->stride();
        for (int ox = 0; ox < outWidth; ++ox) {
            const std::uint32_t blockWidth = std::min<std::uint32_t>(step, width - ox * step);
            const std::uint32_t count = blockWidth * blockHeight;
            std::uint32_t* sum = job.sums.data() + static_cast<std::size_t>(ox) * 4;
            auto mean = [&](int c) { return (sum[c] + count / 2) / count; };
            const std::uint32_t argb = (mean(3) << 24) | (mean(0) << 16) | (mean(1) << 8) | mean(2);
            std::memcpy(out + ox * 4, &argb, 4);
            sum[0] = sum[1] = sum[2] = sum[3] = 0;
        }
    }
    job.premultiplied = true;
}

void pngRead(png_structp png, png_bytep out, png_size_t length) {
    auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
    if (length > job->bytes->size() - job->offset) png_error(png, "truncated");
    std::memcpy(out, job->bytes->data() + job->offset, length);
    job->offset += length;
}

[[noreturn]] void pngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngWarning(png_structp, png_const_charp) {}

// No single allocation of libpng's own may pass this: its largest honest ones are a few rows
// (the pixels themselves go into the Image). A side chunk that claims 2 GB is refused here
// even where the library's own chunk limit does not reach.
constexpr png_alloc_size_t kPngMaxAllocation = 8u * 1024u * 1024u;

png_voidp pngMalloc(png_structp, png_alloc_size_t size) {
    return size <= kPngMaxAllocation ? std::malloc(size) : nullptr;
}
void pngFree(png_structp, png_voidp pointer) { std::free(pointer); }

// Side chunks a picture on screen does not need: skipped unread, never allocated.
constexpr png_byte kSkippedChunks[] = {'t', 'E', 'X', 't', '\0', 'z', 'T', 'X', 't', '\0', 'i', 'T', 'X', 't', '\0',
                                       'i', 'C', 'C', 'P', '\0', 's', 'P', 'L', 'T', '\0', 'e', 'X', 'I', 'f', '\0'};

bool readPng(PngJob& job) {
    if (setjmp(png_jmpbuf(job.png))) return false;
    png_set_user_limits(job.png, static_cast<png_uint_32>(job.limits->maxWidth),
                        static_cast<png_uint_32>(job.limits->maxHeight));
    png_set_chunk_malloc_max(job.png, kPngMaxAllocation);
    png_set_chunk_cache_max(job.png, 64);
    // A damaged side chunk costs that chunk only, not the picture.
    png_set_benign_errors(job.png, 1);
    png_set_keep_unknown_chunks(job.png, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks, sizeof kSkippedChunks / 5);
    png_set_keep_unknown_chunks(job.png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_read_fn(job.png, &job, pngRead);
    png_read_info(job.png, job.info);

    const png_uint_32 width = png_get_image_width(job.png, job.info);
    const png_uint_32 height = png_get_image_height(job.png, job.info);
    if (!limitsAllow(width, height, *job.limits)) return false;
    const int colorType = png_get_color_type(job.png, job.info);
    const int bitDepth = png_get_bit_depth(job.png, job.info);

    // Whatever the file holds becomes 8-bit RGBA.
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(job.png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(job.png);
    if (png_get_valid(job.png, job.info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(job.png);
    if (bitDepth == 16) png_set_strip_16(job.png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(job.png);
    png_set_filler(job.png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(job.png);
    png_read_update_info(job.png, job.info);
    if (png_get_rowbytes(job.png, job.info) != static_cast<png_size_t>(width) * 4) return false;

    // An interlaced picture needs every row before any is whole: it is read at full size.
    const int step = reductionFor(width, height, *job.limits, 64);
    if (step > 1 && png_get_interlace_type(job.png, job.info) == PNG_INTERLACE_NONE) {
        readPngReduced(job, width, height, step);
        return true;
    }

    job.image = std::make_shared<Image>(static_cast<int>(width), static_cast<int>(height), job.scale);
    job.rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        job.rows[y] = job.image->data() + static_cast<std::size_t>(y) * job.image->stride();
    png_read_image(job.png, job.rows.data());
    return true;
}

std::shared_ptr<Image> decodePng(const foundation::Bytes& bytes, double scale, const DecodeLimits& limits) {
    PngJob job;
    job.bytes = &bytes;
    job.limits = &limits;
    job.scale = scale;
    job.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning, nullptr, pngMalloc,
                                       pngFree);
    if (!job.png) return nullptr;
    job.info = png_create_info_struct(job.png);
    const bool ok = job.info && readPng(job);
    png_destroy_read_struct(&job.png, job.info ? &job.info : nullptr, nullptr);
    if (!ok) return nullptr;
    if (job.premultiplied) return job.image;

    // RGBA bytes -> premultiplied ARGB in native order, in place.
    Image& image = *job.image;
    for (int y = 0; y < image.pixelHeight(); ++y) {
        std::uint8_t* row = image.data() + static_cast<std::size_t>(y) * image.stride();
        for (int x = 0; x < image.pixelWidth(); ++x) {
            std::uint8_t* p = row + x * 4;
            const std::uint8_t a = p[3];
            const std::uint32_t argb = (std::uint32_t(a) << 24) | (std::uint32_t(premultiply(p[0], a)) << 16) |
                                       (std::uint32_t(premultiply(p[1], a)) << 8) | premultiply(p[2], a);
            std::memcpy(p, &argb, 4);
        }
    }
    return job.image;
}

// ---- JPEG ----

struct JpegErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

struct JpegProgress {
    jpeg_progress_mgr base;
    int maxScans;
};

[[noreturn]] void jpegErrorExit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}
void jpegOutputMessage(j_common_ptr) {}

// A progressive file can hold thousands of tiny scans that each cost a full pass; stop early.
void jpegProgress(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) return;
    auto* progress = reinterpret_cast<JpegProgress*>(cinfo->progress);
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > progress->maxScans) jpegErrorExit(cinfo);
}

struct JpegJob {
    const foundation::Bytes* bytes = nullptr;
    const DecodeLimits* limits = nullptr;
    double scale = 1.0;
    jpeg_decompress_struct cinfo{};
    JpegErrorManager error{};
    JpegProgress progress{};
    bool created = false;
    std::shared_ptr<Image> image;
    std::vector<std::uint8_t> cmykRow;
};

bool readJpeg(JpegJob& job) {
    j_decompress_ptr cinfo = &job.cinfo;
    cinfo->err = jpeg_std_error(&job.error.base);
    job.error.base.error_exit = jpegErrorExit;
    job.error.base.output_message = jpegOutputMessage;
    if (setjmp(job.error.jump)) return false;
    jpeg_create_decompress(cinfo);
    job.created = true;
    job.progress.base.progress_monitor = jpegProgress;
    job.progress.maxScans = 256;
    cinfo->progress = &job.progress.base;
    // Comments and application markers are skipped unread, whatever length they claim (the
    // library keeps none by default; said here so that it stays so).
    jpeg_save_markers(cinfo, JPEG_COM, 0);
    for (int marker = 1; marker < 16; ++marker)
        if (marker != 14) jpeg_save_markers(cinfo, JPEG_APP0 + marker, 0);
    jpeg_mem_src(cinfo, job.bytes->data(), static_cast<unsigned long>(job.bytes->size()));
    if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) return false;
    if (!limitsAllow(cinfo->image_width, cinfo->image_height, *job.limits)) return false;
    cinfo->mem->max_memory_to_use = 256L * 1024L * 1024L;
    // A picture far larger than the box is decoded at 1/2, 1/4 or 1/8 of its size already,
    // never below the box, so the last step to it is a small one.
    cinfo->scale_num = 1;
    cinfo->scale_denom = static_cast<unsigned>(reductionFor(cinfo->image_width, cinfo->image_height, *job.limits, 8));

    const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;  // B G R A bytes = native ARGB words
#else
    cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_ARGB;
#endif
    jpeg_start_decompress(cinfo);
    if (!limitsAllow(cinfo->output_width, cinfo->output_height, *job.limits) || cinfo->output_components != 4)
        return false;

    // Decoded smaller: the same size in points.
    job.image = std::make_shared<Image>(static_cast<int>(cinfo->output_width), static_cast<int>(cinfo->output_height),
                                        job.scale * cinfo->output_width / cinfo->image_width);
    if (cmyk) job.cmykRow.resize(static_cast<std::size_t>(cinfo->output_width) * 4);
    // Adobe writes CMYK inverted.
    const bool inverted = cinfo->saw_Adobe_marker;
    while (cinfo->output_scanline < cinfo->output_height) {
        std::uint8_t* row = job.image->data() + static_cast<std::size_t>(cinfo->output_scanline) * job.image->stride();
        JSAMPROW target = cmyk ? job.cmykRow.data() : row;
        if (jpeg_read_scanlines(cinfo, &target, 1) != 1) return false;
        if (!cmyk) continue;
        for (JDIMENSION x = 0; x < cinfo->output_width; ++x) {
            const std::uint8_t* s = job.cmykRow.data() + x * 4;
            auto channel = [&](std::uint8_t c) -> std::uint32_t {
                const unsigned k = inverted ? s[3] : 255u - s[3];
                const unsigned v = inverted ? c : 255u - c;
                return (v * k + 127) / 255;
            };
            const std::uint32_t argb = 0xFF000000u | (channel(s[0]) << 16) | (channel(s[1]) << 8) | channel(s[2]);
            std::memcpy(row + x * 4, &argb, 4);
        }
    }
    return true;
}

std::shared_ptr<Image> decodeJpeg(const foundation::Bytes& bytes, double scale, const DecodeLimits& limits) {
    JpegJob job;
    job.bytes = &bytes;
    job.limits = &limits;
    job.scale = scale;
    const bool ok = readJpeg(job);
    if (job.created) jpeg_destroy_decompress(&job.cinfo);
    return ok ? job.image : nullptr;
}

std::shared_ptr<Image> decodeAny(const foundation::Bytes& bytes, double scale, const DecodeLimits& limits) {
    static constexpr std::uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), pngSignature, 8) == 0) return decodePng(bytes, scale, limits);
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        return decodeJpeg(bytes, scale, limits);
    return nullptr;
}

}  // namespace

std::shared_ptr<Image> fitWithin(const std::shared_ptr<Image>& image, int maxPixelWidth, int maxPixelHeight) {
    if (!image || maxPixelWidth <= 0 || maxPixelHeight <= 0) return image;
    const int width = image->pixelWidth();
    const int height = image->pixelHeight();
    if (width <= maxPixelWidth && height <= maxPixelHeight) return image;
    const double factor = std::min(double(maxPixelWidth) / width, double(maxPixelHeight) / height);
    const int newWidth = std::clamp(int(std::lround(width * factor)), 1, maxPixelWidth);
    const int newHeight = std::clamp(int(std::lround(height * factor)), 1, maxPixelHeight);
    auto fitted = std::make_shared<Image>(newWidth, newHeight, image->scale() * newWidth / width);

    cairo_surface_t* source = cairo_image_surface_create_for_data(const_cast<std::uint8_t*>(image->data()),
                                                                  CAIRO_FORMAT_ARGB32, width, height, image->stride());
    cairo_surface_t* target = cairo_image_surface_create_for_data(fitted->data(), CAIRO_FORMAT_ARGB32, newWidth,
                                                                  newHeight, fitted->stride());
    cairo_t* cr = cairo_create(target);
    cairo_scale(cr, double(newWidth) / width, double(newHeight) / height);
    cairo_set_source_surface(cr, source, 0, 0);
    // GOOD averages every source pixel when shrinking, so fine detail does not alias.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_flush(target);
    cairo_surface_destroy(target);
    cairo_surface_destroy(source);
    return ok ? fitted : nullptr;
}

std::shared_ptr<Image> decodeImage(const foundation::Bytes& bytes, double scale, const DecodeLimits& limits) {
    return fitWithin(decodeAny(bytes, scale, limits), limits.fitWidth, limits.fitHeight);
}

}  // namespace ui
