#include "ui/Layer.h"

#include "ui/View.h"

namespace ui {

void Layer::setCornerRadius(double radius) {
    m_cornerRadius = radius;
    display::setNeedsDisplay();
}
void Layer::setMasksToBounds(bool masks) {
    m_masksToBounds = masks;
    display::setNeedsDisplay();
}
void Layer::setBorderWidth(double width) {
    m_borderWidth = width;
    display::setNeedsDisplay();
}
void Layer::setBorderColor(Color color) {
    m_borderColor = color;
    display::setNeedsDisplay();
}
void Layer::setShadowColor(Color color) {
    m_shadowColor = color;
    display::setNeedsDisplay();
}
void Layer::setShadowOpacity(double opacity) {
    m_shadowOpacity = opacity;
    display::setNeedsDisplay();
}
void Layer::setShadowOffset(Size offset) {
    m_shadowOffset = offset;
    display::setNeedsDisplay();
}
void Layer::setShadowRadius(double radius) {
    m_shadowRadius = radius;
    display::setNeedsDisplay();
}

Point Layer::position() const { return m_view.center(); }
void Layer::setPosition(Point position) { m_view.setCenter(position); }
void Layer::setAnchorPoint(Point anchor) {
    m_anchorPoint = anchor;
    display::setNeedsDisplay();
}
Rect Layer::bounds() const { return m_view.bounds(); }
void Layer::setBounds(const Rect& bounds) { m_view.setBounds(bounds); }
Rect Layer::frame() const { return m_view.frame(); }
void Layer::setFrame(const Rect& frame) { m_view.setFrame(frame); }

}  // namespace ui
