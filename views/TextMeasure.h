#pragma once
// Text measured as the toast and the utilities need it: the bounding rectangle of the text laid
// out within a box, rounded up to whole points (a measured 20.3 becomes 21).
#include <cmath>
#include <string>

#include "ui/Font.h"

inline float textHeightWithin(const std::string& text, ui::Size box, const ui::Font& font) {
    return std::ceil(static_cast<float>(ui::textSize(text, font, box).height));
}

inline float textWidthWithin(const std::string& text, ui::Size box, const ui::Font& font) {
    return std::ceil(static_cast<float>(ui::textSize(text, font, box).width));
}
