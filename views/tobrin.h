#pragma once
// Content size and content offset accessors for scroll views. Each setter and adder keeps the
// other coordinate; offsets are set without animation.
#include "ui/ScrollView.h"

namespace tobrin {

inline double contentHeight(const ui::ScrollView& s) { return s.contentSize().height; }
inline double contentWidth(const ui::ScrollView& s) { return s.contentSize().width; }
inline double contentOffsetLeft(const ui::ScrollView& s) { return s.contentOffset().x; }
inline double contentOffsetTop(const ui::ScrollView& s) { return s.contentOffset().y; }

void setContentHeight(ui::ScrollView& s, double height);
void setContentWidth(ui::ScrollView& s, double width);
void setContentOffsetLeft(ui::ScrollView& s, double x);
void setContentOffsetTop(ui::ScrollView& s, double y);

void contentHeightAdd(ui::ScrollView& s, double dh);
void contentWidthAdd(ui::ScrollView& s, double dw);
void contentOffsetLeftAdd(ui::ScrollView& s, double dx);
void contentOffsetTopAdd(ui::ScrollView& s, double dy);

}  // namespace tobrin
