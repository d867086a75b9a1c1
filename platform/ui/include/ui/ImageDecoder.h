#pragma once
// PNG and JPEG decoding of untrusted bytes (pictures come from the network): libpng and
// libjpeg-turbo with error handling that never aborts, and a cap on the decoded size.
#include <memory>
#include <string>

#include "foundation/Value.h"
#include "ui/Image.h"

namespace ui {

struct DecodeLimits {
    int maxWidth = 8192;
    int maxHeight = 8192;
    std::size_t maxPixels = 16u * 1024u * 1024u;
    // When both are set, a picture larger than this box (pixels) comes back scaled down to fit
    // it, its size in points kept (its scale drops instead): no more pixels than are shown.
    int fitWidth = 0;
    int fitHeight = 0;
};

// The picture scaled down to fit within the box (pixels), with the same size in points; the
// picture itself when it fits already or the box is empty.
std::shared_ptr<Image> fitWithin(const std::shared_ptr<Image>& image, int maxPixelWidth, int maxPixelHeight);

// Nothing when the bytes are neither PNG nor JPEG, are damaged, or exceed the limits.
std::shared_ptr<Image> decodeImage(const foundation::Bytes& bytes, double scale = 1.0,
                                   const DecodeLimits& limits = {});

}  // namespace ui
