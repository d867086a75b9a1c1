/*
 * Each setter copies the view's frame, changes one part of the copy and writes the whole frame
 * back, so the view gets one setFrame call. The Add forms read the current value through the
 * header's inline getters and set that value plus the delta.
 */
#include "views/KpSize.h"

namespace KpSize {

namespace {
template <class Edit>
void editFrame(ui::View& v, Edit edit) {
    ui::Rect frame = v.frame();
    edit(frame);
    v.setFrame(frame);
}
}  // namespace

void setLeft(ui::View& v, double x) { editFrame(v, [&](ui::Rect& f) { f.origin.x = x; }); }
void setTop(ui::View& v, double y) { editFrame(v, [&](ui::Rect& f) { f.origin.y = y; }); }
// The width is kept and the origin moves, so the right edge lands on the value: width 50 and right
// 200 give x 150.
void setRight(ui::View& v, double right) { editFrame(v, [&](ui::Rect& f) { f.origin.x = right - f.size.width; }); }
void setBottom(ui::View& v, double bottom) {
    editFrame(v, [&](ui::Rect& f) { f.origin.y = bottom - f.size.height; });
}
void setWidth(ui::View& v, double width) { editFrame(v, [&](ui::Rect& f) { f.size.width = width; }); }
void setHeight(ui::View& v, double height) { editFrame(v, [&](ui::Rect& f) { f.size.height = height; }); }
void setOrigin(ui::View& v, ui::Point origin) { editFrame(v, [&](ui::Rect& f) { f.origin = origin; }); }
void setSize(ui::View& v, ui::Size size) { editFrame(v, [&](ui::Rect& f) { f.size = size; }); }

// The delta may be negative: leftAdd(v, -10) on x 30 gives 20.
void leftAdd(ui::View& v, double dx) { setLeft(v, left(v) + dx); }
void topAdd(ui::View& v, double dy) { setTop(v, top(v) + dy); }
void widthAdd(ui::View& v, double dw) { setWidth(v, width(v) + dw); }
void heightAdd(ui::View& v, double dh) { setHeight(v, height(v) + dh); }

}  // namespace KpSize
