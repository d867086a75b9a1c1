#pragma once
// Shows a picture, fitted to its bounds by its content mode. Takes no touches by default.
#include <memory>

#include "ui/Image.h"
#include "ui/View.h"

namespace ui {

class ImageView : public View {
public:
    static std::shared_ptr<ImageView> create(const Rect& frame = {});
    explicit ImageView(const Rect& frame = {});

    const std::shared_ptr<Image>& image() const { return m_image; }
    void setImage(std::shared_ptr<Image> image);
    const std::shared_ptr<Image>& highlightedImage() const { return m_highlightedImage; }
    void setHighlightedImage(std::shared_ptr<Image> image);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);
    // The picture drawn now (the highlighted one while highlighted, when set).
    std::shared_ptr<Image> currentImage() const;

    // The image's size in points, or the bounds when empty.
    Size sizeThatFits(Size size) const override;

private:
    std::shared_ptr<Image> m_image;
    std::shared_ptr<Image> m_highlightedImage;
    bool m_highlighted = false;
};

// Where an image of `imageSize` goes in `bounds` under the content mode.
Rect imageRectFor(ContentMode mode, Size imageSize, const Rect& bounds);

}  // namespace ui
