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
};

// Nothing when the bytes are neither PNG nor JPEG, are damaged, or exceed the limits.
std::shared_ptr<Image> decodeImage(const foundation::Bytes& bytes, double scale = 1.0,
                                   const DecodeLimits& limits = {});

}  // namespace ui
