#pragma once
// The puzzle picture area shared by the game screen, the analysis rows and the favourite rows:
// shown at its fixed height and loaded when the puzzle has a picture, collapsed otherwise.
#include <memory>
#include <string>

#include "network/AFGetData.h"
#include "ui/ImageView.h"
#include "ui/LayoutConstraint.h"
#include "ui/View.h"

namespace puzzle_picture {

constexpr double kHeight = 100;

// Any of area, height and picture may be missing (an outlet the layout lacks); the rest is set.
inline void show(const std::string& imageSrc, const std::shared_ptr<ui::View>& area,
                 const std::shared_ptr<ui::LayoutConstraint>& height, const std::shared_ptr<ui::ImageView>& picture) {
    const bool hasPicture = !imageSrc.empty();
    if (area) area->setHidden(!hasPicture);
    if (height) height->setConstant(hasPicture ? kHeight : 0);
    if (hasPicture && picture) AFGetData::sharedInstance().initSDWebImage(imageSrc, picture, nullptr, nullptr);
}

}  // namespace puzzle_picture
