#pragma once
// Frame accessors for views, in the view's frame (its superview's coordinates). Setters change
// one value and keep the rest of the frame: setRight and setBottom move the view, setWidth and
// setHeight resize it in place.
#include "ui/View.h"

namespace KpSize {

inline double left(const ui::View& v) { return v.frame().x(); }
inline double top(const ui::View& v) { return v.frame().y(); }
inline double right(const ui::View& v) { return v.frame().maxX(); }
inline double bottom(const ui::View& v) { return v.frame().maxY(); }
inline double width(const ui::View& v) { return v.frame().width(); }
inline double height(const ui::View& v) { return v.frame().height(); }
inline ui::Point origin(const ui::View& v) { return v.frame().origin; }
inline ui::Size size(const ui::View& v) { return v.frame().size; }

void setLeft(ui::View& v, double x);
void setTop(ui::View& v, double y);
void setRight(ui::View& v, double right);
void setBottom(ui::View& v, double bottom);
void setWidth(ui::View& v, double width);
void setHeight(ui::View& v, double height);
void setOrigin(ui::View& v, ui::Point origin);
void setSize(ui::View& v, ui::Size size);

void leftAdd(ui::View& v, double dx);
void topAdd(ui::View& v, double dy);
void widthAdd(ui::View& v, double dw);
void heightAdd(ui::View& v, double dh);

}  // namespace KpSize
