/*
 * Each setter rebuilds the whole size or offset from the new coordinate and the current other one.
 * Each adder reads the current value through the header's inline getter and passes the sum to its
 * setter.
 */
#include "views/tobrin.h"

namespace tobrin {

void setContentHeight(ui::ScrollView& s, double height) { s.setContentSize({s.contentSize().width, height}); }
void setContentWidth(ui::ScrollView& s, double width) { s.setContentSize({width, s.contentSize().height}); }
void setContentOffsetLeft(ui::ScrollView& s, double x) { s.setContentOffset({x, s.contentOffset().y}, false); }
void setContentOffsetTop(ui::ScrollView& s, double y) { s.setContentOffset({s.contentOffset().x, y}, false); }

// Example: with a content size of 300 by 500, contentHeightAdd(s, 20) sets it to 300 by 520.
void contentHeightAdd(ui::ScrollView& s, double dh) { setContentHeight(s, contentHeight(s) + dh); }
void contentWidthAdd(ui::ScrollView& s, double dw) { setContentWidth(s, contentWidth(s) + dw); }
void contentOffsetLeftAdd(ui::ScrollView& s, double dx) { setContentOffsetLeft(s, contentOffsetLeft(s) + dx); }
void contentOffsetTopAdd(ui::ScrollView& s, double dy) { setContentOffsetTop(s, contentOffsetTop(s) + dy); }

}  // namespace tobrin
