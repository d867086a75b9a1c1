/*
 * Presents layer-style properties on top of its view. Corner, mask, border, shadow and
 * anchor-point values are stored here, and each change asks the view to redraw. Position, bounds
 * and frame have no storage of their own: they read and write the view's center, bounds and frame.
 */
#include "ui/Layer.h"

#include "ui/View.h"

namespace ui {

void Layer::setCornerRadius(double radius) {
    m_cornerRadius = radius;
    m_view.setNeedsDisplay();
}
void Layer::setMasksToBounds(bool masks) {
    m_masksToBounds = masks;
    m_view.setNeedsDisplay();
}
void Layer::setBorderWidth(double width) {
    m_borderWidth = width;
    m_view.setNeedsDisplay();
}
void Layer::setBorderColor(Color color) {
    m_borderColor = color;
    m_view.setNeedsDisplay();
}
void Layer::setShadowColor(Color color) {
    m_shadowColor = color;
    m_view.setNeedsDisplay();
}
void Layer::setShadowOpacity(double opacity) {
    m_shadowOpacity = opacity;
    m_view.setNeedsDisplay();
}
void Layer::setShadowOffset(Size offset) {
    m_shadowOffset = offset;
    m_view.setNeedsDisplay();
}
void Layer::setShadowRadius(double radius) {
    m_shadowRadius = radius;
    m_view.setNeedsDisplay();
}

Point Layer::position() const { return m_view.center(); }
void Layer::setPosition(Point position) { m_view.setCenter(position); }
void Layer::setAnchorPoint(Point anchor) {
    // Only stored and redrawn; the view is not moved.
    m_anchorPoint = anchor;
    m_view.setNeedsDisplay();
}
Rect Layer::bounds() const { return m_view.bounds(); }
void Layer::setBounds(const Rect& bounds) { m_view.setBounds(bounds); }
Rect Layer::frame() const { return m_view.frame(); }
void Layer::setFrame(const Rect& frame) { m_view.setFrame(frame); }

}  // namespace ui
