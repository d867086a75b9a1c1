/*
 * Shows an image that can swap to a highlighted variant, and works out where an image of a given
 * size lands inside bounds for each ContentMode. Each setter stores its value and marks the view
 * for redisplay. The view ignores touches from construction on, and imageRectFor depends only on
 * its arguments.
 */
#include "ui/ImageView.h"

#include <algorithm>

namespace ui {

std::shared_ptr<ImageView> ImageView::create(const Rect& frame) {
    return std::make_shared<ImageView>(frame);
}

ImageView::ImageView(const Rect& frame) : View(frame) {
    setUserInteractionEnabled(false);
}

void ImageView::setImage(std::shared_ptr<Image> image) {
    m_image = std::move(image);
    setNeedsDisplay();
}

void ImageView::setHighlightedImage(std::shared_ptr<Image> image) {
    m_highlightedImage = std::move(image);
    setNeedsDisplay();
}

void ImageView::setHighlighted(bool highlighted) {
    m_highlighted = highlighted;
    setNeedsDisplay();
}

std::shared_ptr<Image> ImageView::currentImage() const {
    // The highlighted image wins only while highlighted and when one is set; otherwise the normal
    // image, which may be null.
    if (m_highlighted && m_highlightedImage) return m_highlightedImage;
    return m_image;
}

Size ImageView::sizeThatFits(Size size) const {
    // The proposed size is not consulted: the image's natural size, or the current bounds size
    // when there is no image.
    if (!m_image) return bounds().size;
    return {m_image->width(), m_image->height()};
}

Rect imageRectFor(ContentMode mode, Size image, const Rect& bounds) {
    // A zero or negative image size would divide by zero below, so the whole bounds is returned.
    if (image.width <= 0 || image.height <= 0) return bounds;
    double sx = bounds.width() / image.width, sy = bounds.height() / image.height;
    switch (mode) {
    case ContentMode::ScaleToFill:
        return bounds;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
        // Fit takes the smaller scale so the image stays inside, fill the larger so it covers: a
        // 100x50 image in 200x200 bounds at the origin gives sx 2, sy 4, so fit yields 200x100 at
        // (0, 50) and fill 400x200 at (-100, 0).
        double s = mode == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
        double w = image.width * s, h = image.height * s;
        return {bounds.midX() - w / 2, bounds.midY() - h / 2, w, h};
    }
    default:
        break;
    }
    // The remaining modes keep the natural size, centred first; each case then pins only the edges
    // it names, so Top keeps the horizontal centre.
    double x = bounds.midX() - image.width / 2, y = bounds.midY() - image.height / 2;
    switch (mode) {
    case ContentMode::Top: y = bounds.y(); break;
    case ContentMode::Bottom: y = bounds.maxY() - image.height; break;
    case ContentMode::Left: x = bounds.x(); break;
    case ContentMode::Right: x = bounds.maxX() - image.width; break;
    case ContentMode::TopLeft: x = bounds.x(); y = bounds.y(); break;
    case ContentMode::TopRight: x = bounds.maxX() - image.width; y = bounds.y(); break;
    case ContentMode::BottomLeft: x = bounds.x(); y = bounds.maxY() - image.height; break;
    case ContentMode::BottomRight: x = bounds.maxX() - image.width; y = bounds.maxY() - image.height; break;
    default: break;
    }
    return {x, y, image.width, image.height};
}

}  // namespace ui
