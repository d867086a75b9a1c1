#pragma once
// Frame accessors for layers, as KpSize has them for views, plus the centre of the frame. The
// centre is read from the frame alone: neither the position nor the anchor point takes part.
#include "ui/Layer.h"

namespace MorvoLayerSize {

inline double left(const ui::Layer& l) { return l.frame().x(); }
inline double top(const ui::Layer& l) { return l.frame().y(); }
inline double right(const ui::Layer& l) { return l.frame().maxX(); }
inline double bottom(const ui::Layer& l) { return l.frame().maxY(); }
inline double width(const ui::Layer& l) { return l.frame().width(); }
inline double height(const ui::Layer& l) { return l.frame().height(); }
inline ui::Point origin(const ui::Layer& l) { return l.frame().origin; }
inline ui::Size size(const ui::Layer& l) { return l.frame().size; }
inline ui::Point center(const ui::Layer& l) { return l.frame().center(); }

void setLeft(ui::Layer& l, double x);
void setTop(ui::Layer& l, double y);
void setRight(ui::Layer& l, double right);
void setBottom(ui::Layer& l, double bottom);
void setWidth(ui::Layer& l, double width);
void setHeight(ui::Layer& l, double height);
void setOrigin(ui::Layer& l, ui::Point origin);
void setSize(ui::Layer& l, ui::Size size);
// Moves the frame so that its centre is the point, keeping the size.
void setCenter(ui::Layer& l, ui::Point center);

void leftAdd(ui::Layer& l, double dx);
void topAdd(ui::Layer& l, double dy);
void widthAdd(ui::Layer& l, double dw);
void heightAdd(ui::Layer& l, double dh);

}  // namespace MorvoLayerSize
