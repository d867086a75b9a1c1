/*
 * Tests the core view behaviour: hit testing, autoresizing, stack layout, layer geometry, the view
 * hierarchy and named bundle images. Each test holds a UiSession, and most build views directly,
 * without a window, then check frames, points and ownership. The image test writes PNG files with
 * cairo into a temporary directory and points the resource root at it. It then loads images by
 * name and checks scale variants, caching, and what happens with a file that does not decode or
 * does not exist.
 */
#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/Log.h"
#include "foundation/Resources.h"

#include "support/TestEnvironment.h"
#include "support/UiTestSupport.h"
#include "ui/Ui.h"

namespace {

class ViewTest : public testsupport::EnvironmentTest {
protected:
    testsupport::UiSession session;
};

TEST_F(ViewTest, HitTestingSkipsWhatCannotTakeTouches) {
    // Each case applies one change to a 50 by 50 child at 50, 50 and says whether a touch at 60,
    // 60 should land on it or fall through to the root.
    struct Case {
        const char* name;
        std::function<void(ui::View&)> change;
        bool childHit;
    };
    const Case cases[] = {
        {"plain", [](ui::View&) {}, true},
        {"hidden", [](ui::View& v) { v.setHidden(true); }, false},
        {"alpha under 0.01", [](ui::View& v) { v.setAlpha(0.009); }, false},
        {"alpha 0.01", [](ui::View& v) { v.setAlpha(0.01); }, true},
        {"no interaction", [](ui::View& v) { v.setUserInteractionEnabled(false); }, false},
        {"label", [](ui::View&) {}, false},
    };
    for (auto& c : cases) {
        auto root = ui::View::create({0, 0, 200, 200});
        // The label case swaps in a Label which, with no change at all, still does not take the
        // touch.
        std::shared_ptr<ui::View> child = std::string(c.name) == "label" ? ui::Label::create({50, 50, 50, 50})
                                                                           : ui::View::create({50, 50, 50, 50});
        root->addSubview(child);
        c.change(*child);
        auto hit = root->hitTest({60, 60});
        EXPECT_EQ(hit == child, c.childHit) << c.name;
        // When the child is missed, the hit must be the root, not null.
        EXPECT_EQ(hit, c.childHit ? child : root) << c.name;
    }

    // Only inside the bounds: a subview sticking out of its superview is not reachable there.
    auto root = ui::View::create({0, 0, 200, 200});
    auto box = ui::View::create({0, 0, 50, 50});
    auto outside = ui::View::create({60, 0, 20, 20});
    root->addSubview(box);
    box->addSubview(outside);
    // outside spans x 60 to 80 in box's coordinates, beyond box's 50-point width. Hit testing
    // never goes down into it there, so the root takes 65, 5.
    EXPECT_EQ(root->hitTest({65, 5}), root);

    // A transform moves where touches land.
    auto scaled = ui::View::create({100, 100, 40, 40});
    root->addSubview(scaled);
    // Scaling by 2 about the centre 120, 120 makes the view cover 80 to 160 on screen, so 85, 85
    // lands on it.
    scaled->setTransform(ui::Transform::scale(2, 2));
    EXPECT_EQ(root->hitTest({85, 85}), scaled);
    // (85 − 120) / 2 + 20 = 2.5 on each axis.
    EXPECT_EQ(scaled->convertPointFrom({85, 85}, root.get()), (ui::Point{2.5, 2.5}));
}

TEST_F(ViewTest, AutoresizingFollowsTheSuperviewsNewSize) {
    auto parent = ui::View::create({0, 0, 300, 200});
    auto fill = ui::View::create({10, 10, 280, 180});
    // Grows with the superview: 100 points wider and taller gives 380 by 280.
    fill->setAutoresizingMask(ui::autoresizing::FlexibleSize);
    auto pinnedRight = ui::View::create({250, 10, 40, 40});
    // The right margin of 10 is kept: x becomes 400 − 10 − 40 = 350.
    pinnedRight->setAutoresizingMask(ui::autoresizing::FlexibleLeftMargin | ui::autoresizing::FlexibleBottomMargin);
    auto centred = ui::View::create({100, 50, 100, 100});
    // Both margins flex, so the 100 extra points split evenly and x moves from 100 to 150.
    centred->setAutoresizingMask(ui::autoresizing::FlexibleLeftMargin | ui::autoresizing::FlexibleRightMargin);
    auto fixed = ui::View::create({5, 5, 10, 10});
    for (auto& v : {fill, pinnedRight, centred, fixed}) parent->addSubview(v);

    parent->setFrame({0, 0, 400, 300});
    EXPECT_EQ(fill->frame(), ui::Rect(10, 10, 380, 280));
    EXPECT_EQ(pinnedRight->frame(), ui::Rect(350, 10, 40, 40));
    EXPECT_EQ(centred->frame(), ui::Rect(150, 50, 100, 100));
    EXPECT_EQ(fixed->frame(), ui::Rect(5, 5, 10, 10));
}

TEST_F(ViewTest, StackLayoutStacksFixedConstrainedAndMeasuredChildren) {
    auto header = ui::View::create({0, 0, 300, 10});
    // The checks below show spacing 8, a first child at 12, and 20 added below the last child for
    // the fitting height.
    header->setStackLayout({true, 8, {12, 0, 20, 0}});
    auto title = ui::Label::create({10, 0, 280, 0});
    title->setNumberOfLines(0);
    title->setFont(ui::Font::system(15));
    title->setText("一行");
    auto picture = ui::View::create({10, 0, 100, 40});
    // The constraint gives the picture a height of 100 in place of its 40-point frame.
    auto height = ui::LayoutConstraint::create(ui::LayoutConstraint::Attribute::Height, 100, "pictureHeight");
    picture->addConstraint(height);
    auto footer = ui::View::create({10, 0, 280, 30});
    for (auto& v : std::vector<std::shared_ptr<ui::View>>{title, picture, footer}) header->addSubview(v);

    header->layoutIfNeeded();
    double lineHeight = title->frame().height();
    EXPECT_GT(lineHeight, 15);
    EXPECT_EQ(title->frame().y(), 12);
    EXPECT_EQ(picture->frame(), ui::Rect(10, 12 + lineHeight + 8, 100, 100));
    EXPECT_EQ(footer->frame().y(), picture->frame().maxY() + 8);
    EXPECT_EQ(header->frame().height(), 10) << "the stack places children; it does not resize its own view";
    // The fitting height adds the 20-point bottom inset to the last child's bottom.
    EXPECT_EQ(header->fittingHeight(300), footer->frame().maxY() + 20);

    // A hidden child keeps its place; a constraint of 0 gives it none.
    picture->setHidden(true);
    header->layoutIfNeeded();
    // Hidden, the picture still takes its 100 points and both gaps.
    EXPECT_EQ(footer->frame().y(), 12 + lineHeight + 8 + 100 + 8);
    height->setConstant(0);
    header->layoutIfNeeded();
    // With the constant at 0 the picture takes no height, but both 8-point gaps remain.
    EXPECT_EQ(footer->frame().y(), 12 + lineHeight + 8 + 0 + 8);

    // Longer text takes more lines, and the stack follows on the next layout.
    title->setText(std::string(60, 'x') + " " + std::string(60, 'y') + " " + std::string(60, 'z'));
    header->layoutIfNeeded();
    EXPECT_GT(title->frame().height(), 2 * lineHeight);
    EXPECT_EQ(footer->frame().y(), title->frame().maxY() + 8 + 0 + 8);
}

TEST_F(ViewTest, LayerGeometryIsTheViewsGeometry) {
    auto view = ui::View::create({10, 20, 100, 50});
    // The position is the centre: 10 + 50 and 20 + 25.
    EXPECT_EQ(view->layer().position(), (ui::Point{60, 45}));
    EXPECT_EQ(view->layer().frame(), ui::Rect(10, 20, 100, 50));
    view->layer().setAnchorPoint({0, 0});
    // With anchor 0, 0 and the position kept at 60, 45, the frame's origin moves there.
    EXPECT_EQ(view->frame(), ui::Rect(60, 45, 100, 50)) << "a new anchor point keeps the position";
    view->layer().setFrame({0, 0, 10, 10});
    // With the anchor still 0, 0, a layer frame at 0, 0 puts the position, and so the view's
    // center, at 0, 0.
    EXPECT_EQ(view->center(), (ui::Point{0, 0}));
    EXPECT_EQ(view->bounds(), ui::Rect(0, 0, 10, 10));

    // The transform leaves the frame alone.
    auto plain = ui::View::create({10, 10, 100, 100});
    plain->setTransform(ui::Transform::scale(1.3, 1.3));
    EXPECT_EQ(plain->frame(), ui::Rect(10, 10, 100, 100));
}

TEST_F(ViewTest, HierarchyMovesAndOrdersSubviews) {
    auto a = ui::View::create();
    auto b = ui::View::create();
    auto child = ui::View::create();
    auto other = ui::View::create();
    a->addSubview(child);
    a->addSubview(other);
    // Adding child to b takes it out of a first, so a keeps only other.
    b->addSubview(child);
    EXPECT_EQ(child->superview(), b);
    EXPECT_EQ(a->subviews().size(), 1u);
    a->addSubview(ui::View::create());
    a->addSubview(other);
    EXPECT_EQ(a->subviews().back(), other) << "adding again brings it to the top";
    child->setTag(301);
    EXPECT_EQ(b->viewWithTag(301), child);
    {
        // temp is the only owner of itself; when the block ends and temp is destroyed, other is
        // detached.
        auto temp = ui::View::create();
        temp->addSubview(other);
    }
    EXPECT_EQ(other->superview(), nullptr) << "a superview that goes lets its subviews go";
}

}  // namespace

namespace {

// A picture file written with cairo, so the test needs no bundled asset.
void writePng(const std::filesystem::path& path, int width, int height) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    // One solid colour over the whole surface, so the file decodes to the requested size.
    cairo_set_source_rgb(cr, 1, 0.5, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
}

TEST_F(ViewTest, BundleImagesAreFoundByNameWithTheVariantForTheScreensScale) {
    testsupport::TempDir bundle;
    std::filesystem::create_directories(bundle.path() / "images");
    writePng(bundle.path() / "images" / "viewtest-mark.png", 10, 10);
    writePng(bundle.path() / "images" / "viewtest-mark@2x.png", 20, 20);
    writePng(bundle.path() / "images" / "viewtest-plain.png", 8, 6);
    // Text saved under a .png name, to exercise the decode failure.
    std::ofstream(bundle.path() / "images" / "viewtest-broken.png") << "not a picture";
    // Image::named looks names up under this root's images folder.
    foundation::resources::setRoot(bundle.path());

    auto mark = ui::Image::named("viewtest-mark.png");
    ASSERT_NE(mark, nullptr);
    // Scale 2 from the @2x file; width is in points, 20 pixels / 2 = 10.
    EXPECT_EQ(mark->scale(), 2) << "the phone's scale picks the @2x file";
    EXPECT_EQ(mark->width(), 10);
    auto plain = ui::Image::named("viewtest-plain");
    ASSERT_NE(plain, nullptr) << "the extension may be left out";
    EXPECT_EQ(plain->scale(), 1);
    // The file's 8 pixels; at scale 1 this equals the width in points.
    EXPECT_EQ(plain->pixelWidth(), 8);
    // A second lookup returns the same shared pointer.
    EXPECT_EQ(ui::Image::named("viewtest-plain"), plain) << "decoded once";

    // Collects log output from here on, so the decode failure's message can be checked.
    foundation::LogCapture capture;
    EXPECT_EQ(ui::Image::named("viewtest-broken.png"), nullptr);
    EXPECT_TRUE(capture.contains("does not decode"));
    // A name with no file returns null as well.
    EXPECT_EQ(ui::Image::named("viewtest-missing.png"), nullptr);
    EXPECT_EQ(ui::Image::named(""), nullptr);
}

}  // namespace
