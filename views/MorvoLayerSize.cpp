/*
 * These are the layer setters, and they work like KpSize's view setters. Each one copies the
 * layer's frame, edits the copy and sets the whole frame back once. The Add forms read the current
 * value through the header's inline getters and add the delta to it.
 */
#include "views/MorvoLayerSize.h"

namespace MorvoLayerSize {

namespace {
template <class Edit>
void editFrame(ui::Layer& l, Edit edit) {
    ui::Rect frame = l.frame();
    edit(frame);
    l.setFrame(frame);
}
}  // namespace

void setLeft(ui::Layer& l, double x) { editFrame(l, [&](ui::Rect& f) { f.origin.x = x; }); }
void setTop(ui::Layer& l, double y) { editFrame(l, [&](ui::Rect& f) { f.origin.y = y; }); }
// The width is kept, so the right edge lands on the value: width 30 and right 100 give x 70.
void setRight(ui::Layer& l, double right) { editFrame(l, [&](ui::Rect& f) { f.origin.x = right - f.size.width; }); }
void setBottom(ui::Layer& l, double bottom) {
    editFrame(l, [&](ui::Rect& f) { f.origin.y = bottom - f.size.height; });
}
void setWidth(ui::Layer& l, double width) { editFrame(l, [&](ui::Rect& f) { f.size.width = width; }); }
void setHeight(ui::Layer& l, double height) { editFrame(l, [&](ui::Rect& f) { f.size.height = height; }); }
void setOrigin(ui::Layer& l, ui::Point origin) { editFrame(l, [&](ui::Rect& f) { f.origin = origin; }); }
void setSize(ui::Layer& l, ui::Size size) { editFrame(l, [&](ui::Rect& f) { f.size = size; }); }
// Half the size is subtracted from the point and the size is unchanged. For example, a size of 40
// x 20 centred on (100, 50) gives the origin (80, 40).
void setCenter(ui::Layer& l, ui::Point center) {
    editFrame(l, [&](ui::Rect& f) {
        f.origin = {center.x - f.size.width / 2, center.y - f.size.height / 2};
    });
}

// The Add forms go through the setters, so setLeft and setTop move the layer, while setWidth and
// setHeight keep the origin.
void leftAdd(ui::Layer& l, double dx) { setLeft(l, left(l) + dx); }
void topAdd(ui::Layer& l, double dy) { setTop(l, top(l) + dy); }
void widthAdd(ui::Layer& l, double dw) { setWidth(l, width(l) + dw); }
void heightAdd(ui::Layer& l, double dh) { setHeight(l, height(l) + dh); }

}  // namespace MorvoLayerSize
