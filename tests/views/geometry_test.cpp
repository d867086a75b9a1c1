// Frame accessors of views, scroll views and layers.
#include <functional>

#include <gtest/gtest.h>

#include "ui/ScrollView.h"
#include "ui/View.h"
#include "views/KpSize.h"
#include "views/MorvoLayerSize.h"
#include "views/tobrin.h"

namespace {

// Table of single edits, each applied to a fresh view at (10, 20, 100, 50).
TEST(KpSizeTest, SettersChangeOneValueAndKeepTheRest) {
    struct Case {
        const char* name;
        std::function<void(ui::View&)> edit;
        ui::Rect expected;
    };
    // From (10, 20, 100, 50) each time.
    const Case cases[] = {
        {"setLeft", [](ui::View& v) { KpSize::setLeft(v, 5); }, {5, 20, 100, 50}},
        {"setTop", [](ui::View& v) { KpSize::setTop(v, 7); }, {10, 7, 100, 50}},
        {"setRight moves", [](ui::View& v) { KpSize::setRight(v, 300); }, {200, 20, 100, 50}},
        {"setBottom moves", [](ui::View& v) { KpSize::setBottom(v, 400); }, {10, 350, 100, 50}},
        {"setWidth resizes", [](ui::View& v) { KpSize::setWidth(v, 60); }, {10, 20, 60, 50}},
        {"setHeight resizes", [](ui::View& v) { KpSize::setHeight(v, 44); }, {10, 20, 100, 44}},
        {"setOrigin", [](ui::View& v) { KpSize::setOrigin(v, {1, 2}); }, {1, 2, 100, 50}},
        {"setSize", [](ui::View& v) { KpSize::setSize(v, {3, 4}); }, {10, 20, 3, 4}},
        {"leftAdd", [](ui::View& v) { KpSize::leftAdd(v, -4); }, {6, 20, 100, 50}},
        {"topAdd", [](ui::View& v) { KpSize::topAdd(v, 4); }, {10, 24, 100, 50}},
        {"widthAdd", [](ui::View& v) { KpSize::widthAdd(v, 10); }, {10, 20, 110, 50}},
        {"heightAdd", [](ui::View& v) { KpSize::heightAdd(v, -10); }, {10, 20, 100, 40}},
    };
    for (const auto& c : cases) {
        auto view = ui::View::create({10, 20, 100, 50});
        c.edit(*view);
        // setRight and setBottom move the view and keep its size: right 300 with width 100 gives x
        // 200; bottom 400 with height 50 gives y 350.
        EXPECT_EQ(view->frame(), c.expected) << c.name;
    }
}

TEST(KpSizeTest, ReadsTheFrame) {
    auto view = ui::View::create({10, 20, 100, 50});
    EXPECT_EQ(KpSize::left(*view), 10);
    EXPECT_EQ(KpSize::top(*view), 20);
    // Derived edges: right is x plus width, 10 + 100 = 110; bottom is y plus height, 20 + 50 = 70.
    EXPECT_EQ(KpSize::right(*view), 110);
    EXPECT_EQ(KpSize::bottom(*view), 70);
    EXPECT_EQ(KpSize::width(*view), 100);
    EXPECT_EQ(KpSize::height(*view), 50);
}

TEST(TobrinTest, ContentSizeAndOffsetKeepTheOtherCoordinate) {
    auto scroll = ui::ScrollView::create({0, 0, 100, 100});
    scroll->setContentSize({300, 600});
    // Changing the height keeps the width of 300; adding 50 to the width then gives 350 with the
    // height left at 800.
    tobrin::setContentHeight(*scroll, 800);
    EXPECT_EQ(scroll->contentSize(), (ui::Size{300, 800}));
    tobrin::contentWidthAdd(*scroll, 50);
    EXPECT_EQ(scroll->contentSize(), (ui::Size{350, 800}));

    // Top sets the y offset and left sets the x offset, each keeping the other.
    tobrin::setContentOffsetTop(*scroll, 120);
    tobrin::setContentOffsetLeft(*scroll, 30);
    EXPECT_EQ(scroll->contentOffset(), (ui::Point{30, 120}));
    tobrin::contentOffsetTopAdd(*scroll, 10);
    EXPECT_EQ(tobrin::contentOffsetTop(*scroll), 130);
    EXPECT_EQ(tobrin::contentOffsetLeft(*scroll), 30);
    EXPECT_FALSE(scroll->isDecelerating());  // set at once, no glide
}

TEST(MorvoLayerSizeTest, CenterIsTheFramesCentreWhateverTheAnchor) {
    auto view = ui::View::create({10, 20, 100, 50});
    ui::Layer& layer = view->layer();
    layer.setAnchorPoint({0, 0});  // moves the frame, keeps the position
    const ui::Rect frame = layer.frame();
    // With the anchor at the corner, the position stays where the centre was, so the frame's
    // centre now differs from the position; center follows the frame.
    EXPECT_EQ(MorvoLayerSize::center(layer), frame.center());
    EXPECT_NE(MorvoLayerSize::center(layer), layer.position());

    // setCenter places the frame's middle at the point: size 100 by 50 centred on (200, 300) gives
    // origin (150, 275).
    MorvoLayerSize::setCenter(layer, {200, 300});
    EXPECT_EQ(layer.frame(), (ui::Rect{150, 275, 100, 50}));
}

TEST(MorvoLayerSizeTest, SettersMoveOrResize) {
    auto view = ui::View::create({10, 20, 100, 50});
    ui::Layer& layer = view->layer();
    // Right 300 with width 100 gives x 200; bottom 100 with height 50 gives y 50; setWidth keeps
    // x, and heightAdd takes 50 to 60.
    MorvoLayerSize::setRight(layer, 300);
    EXPECT_EQ(layer.frame(), (ui::Rect{200, 20, 100, 50}));
    MorvoLayerSize::setBottom(layer, 100);
    EXPECT_EQ(layer.frame(), (ui::Rect{200, 50, 100, 50}));
    MorvoLayerSize::setWidth(layer, 40);
    MorvoLayerSize::heightAdd(layer, 10);
    EXPECT_EQ(layer.frame(), (ui::Rect{200, 50, 40, 60}));
    // The view's frame follows every change made through its layer.
    EXPECT_EQ(view->frame(), layer.frame());
}

}  // namespace
