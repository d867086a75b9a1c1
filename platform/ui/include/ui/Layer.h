#pragma once
// The layer of a view: how it is drawn (corner radius, clipping, border, shadow) and its
// geometry seen as position, bounds and anchor point. Every view has exactly one; it is part of
// the view and lives as long as it.
#include "ui/Geometry.h"

namespace ui {

class View;

class Layer {
public:
    explicit Layer(View& view) : m_view(view) {}
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    View& view() const { return m_view; }

    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);
    bool masksToBounds() const { return m_masksToBounds; }
    void setMasksToBounds(bool masks);

    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width);
    Color borderColor() const { return m_borderColor; }
    void setBorderColor(Color color);

    // The platform defaults: opaque black, opacity 0 (no shadow), offset (0, -3), radius 3.
    Color shadowColor() const { return m_shadowColor; }
    void setShadowColor(Color color);
    double shadowOpacity() const { return m_shadowOpacity; }
    void setShadowOpacity(double opacity);
    Size shadowOffset() const { return m_shadowOffset; }
    void setShadowOffset(Size offset);
    double shadowRadius() const { return m_shadowRadius; }
    void setShadowRadius(double radius);

    // Geometry, shared with the view: the position is the anchor point's place in the
    // superview (the view's centre with the default anchor (0.5, 0.5)); the frame is the
    // rectangle the bounds take around the position, before any transform.
    Point position() const;
    void setPosition(Point position);
    Point anchorPoint() const { return m_anchorPoint; }
    // Keeps the position, so the frame moves, as on the phone platforms.
    void setAnchorPoint(Point anchor);
    Rect bounds() const;
    void setBounds(const Rect& bounds);
    Rect frame() const;
    void setFrame(const Rect& frame);

private:
    View& m_view;
    double m_cornerRadius = 0;
    bool m_masksToBounds = false;
    double m_borderWidth = 0;
    Color m_borderColor = Color::black();
    Color m_shadowColor = Color::black();
    double m_shadowOpacity = 0;
    Size m_shadowOffset{0, -3};
    double m_shadowRadius = 3;
    Point m_anchorPoint{0.5, 0.5};
};

}  // namespace ui
