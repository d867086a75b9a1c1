#pragma once
// What a share carries, filled field by field by the screen that shares; and the result block
// that screen hands to the share entry.
#include <functional>
#include <memory>
#include <string>

#include "ui/Image.h"

struct ShareInfoObj {
    std::string shareTitle;
    // The title for Weibo in place of shareTitle, when not empty.
    std::string shareSinaTitle;
    std::string shareContent;
    std::string shareUrl;
    // A remote preview picture (QQ and Qzone only).
    std::string shareImageUrl;
    std::shared_ptr<ui::Image> shareLocalImage;
};

// A share's result: true when the social app reported success.
using ShareResultBlock = std::function<void(bool success)>;

// The share targets, in the sheet's order.
using ShareTargetIndex = int;
namespace ShareTarget {
inline constexpr ShareTargetIndex WeiXinChat = 0;
inline constexpr ShareTargetIndex WeiXinMoments = 1;
inline constexpr ShareTargetIndex Sina = 2;
inline constexpr ShareTargetIndex QQ = 3;
inline constexpr ShareTargetIndex Qzone = 4;
inline constexpr int kCount = 5;
}  // namespace ShareTarget
