#pragma once
// JPEG encoding of a picture, as the social clients want their previews: libjpeg-turbo, the
// picture laid on white, since JPEG keeps no transparency.
#include <optional>

#include "foundation/Value.h"
#include "ui/Image.h"

namespace ui {

// quality from 0 (smallest) to 1 (best); nothing when the picture is empty or libjpeg fails.
std::optional<foundation::Bytes> jpegRepresentation(const Image& image, double quality);

}  // namespace ui
