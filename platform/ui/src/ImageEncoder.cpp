/*
 * Encodes an Image as JPEG bytes in memory through libjpeg. jpegRepresentation fills a
 * JpegEncodeJob and routes libjpeg's fatal errors to a longjmp back into setUp or compress. It
 * then runs those two in order, and each returns false when libjpeg jumps out. compress turns each
 * row of 32-bit pixels into RGB over a white background in the job's scratch row and writes it as
 * one scanline. The output buffer from libjpeg's memory destination is copied into Bytes and freed
 * whether or not encoding succeeded.
 */
#include "ui/ImageEncoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace ui {

namespace {

// As in the decoder: the setjmp lives in a function whose own locals are trivially
// destructible; everything that must survive a jump lives in the caller's job.
struct JpegEncodeJob {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    std::jmp_buf jump{};
    // Buffer that jpeg_mem_dest allocates and grows with malloc; outSize holds its length once
    // compression finishes, and jpegRepresentation frees it with std::free.
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    const Image* image = nullptr;
    int quality = 100;
    std::vector<unsigned char> row;
};

// libjpeg expects error_exit never to return: jumping to the job's jmp_buf makes the live setjmp
// in setUp or compress return nonzero, so that function returns false.
void onJpegError(j_common_ptr cinfo) {
    auto* job = static_cast<JpegEncodeJob*>(cinfo->client_data);
    std::longjmp(job->jump, 1);
}

void silence(j_common_ptr, int) {}

// JPEG keeps no transparency: what shows through is white, as the picture would look on a page
// (black would frame every rounded icon in a dark box).
unsigned char overWhite(std::uint8_t premultiplied, std::uint8_t alpha) {
    // Adds the uncovered share of white to the premultiplied channel, capped at 255: channel 100
    // with alpha 128 gives 100 + 127 = 227, a fully transparent pixel becomes 255, an opaque one
    // keeps its value.
    return static_cast<unsigned char>(std::min(255, premultiplied + (255 - alpha)));
}

bool compress(JpegEncodeJob& job) {
    if (setjmp(job.jump)) return false;
    // Must follow jpeg_set_defaults in setUp, which would reset the quantization tables.
    jpeg_set_quality(&job.cinfo, job.quality, TRUE);
    jpeg_start_compress(&job.cinfo, TRUE);
    const Image& image = *job.image;
    while (job.cinfo.next_scanline < job.cinfo.image_height) {
        // stride is in bytes, so the row start is found in bytes before reading 32-bit pixels;
        // alpha is the top byte, then red, green, blue.
        const auto* src = reinterpret_cast<const std::uint32_t*>(image.data() + job.cinfo.next_scanline * image.stride());
        for (int x = 0; x < image.pixelWidth(); ++x) {
            const std::uint32_t p = src[x];
            const auto a = static_cast<std::uint8_t>(p >> 24);
            job.row[x * 3 + 0] = overWhite(static_cast<std::uint8_t>(p >> 16), a);
            job.row[x * 3 + 1] = overWhite(static_cast<std::uint8_t>(p >> 8), a);
            job.row[x * 3 + 2] = overWhite(static_cast<std::uint8_t>(p), a);
        }
        JSAMPROW rows[1] = {job.row.data()};
        jpeg_write_scanlines(&job.cinfo, rows, 1);
    }
    jpeg_finish_compress(&job.cinfo);
    return true;
}

bool setUp(JpegEncodeJob& job) {
    if (setjmp(job.jump)) return false;
    jpeg_create_compress(&job.cinfo);
    jpeg_mem_dest(&job.cinfo, &job.out, &job.outSize);
    job.cinfo.image_width = static_cast<JDIMENSION>(job.image->pixelWidth());
    job.cinfo.image_height = static_cast<JDIMENSION>(job.image->pixelHeight());
    job.cinfo.input_components = 3;
    job.cinfo.in_color_space = JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so the input description has to be set first.
    jpeg_set_defaults(&job.cinfo);
    return true;
}

}  // namespace

std::optional<foundation::Bytes> jpegRepresentation(const Image& image, double quality) {
    if (image.pixelWidth() <= 0 || image.pixelHeight() <= 0) return std::nullopt;
    JpegEncodeJob job;
    job.image = &image;
    // Clamps to 0..1 and rounds to nearest: 0.75 gives 75.5, truncated to 75.
    job.quality = static_cast<int>(std::clamp(quality, 0.0, 1.0) * 100 + 0.5);
    job.row.resize(static_cast<std::size_t>(image.pixelWidth()) * 3);
    job.cinfo.err = jpeg_std_error(&job.err);
    job.err.error_exit = onJpegError;
    job.err.emit_message = silence;
    job.cinfo.client_data = &job;
    const bool ok = setUp(job) && compress(job);
    std::optional<foundation::Bytes> result;
    if (ok && job.out) result = foundation::Bytes(job.out, job.out + job.outSize);
    jpeg_destroy_compress(&job.cinfo);
    std::free(job.out);
    return result;
}

}  // namespace ui
