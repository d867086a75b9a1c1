#include <gtest/gtest.h>

#include "render/Renderer.h"
#include "support/TestEnvironment.h"
#include "support/UiTestSupport.h"
#include "ui/Ui.h"

namespace {

class RenderTest : public testsupport::EnvironmentTest {
protected:
    testsupport::UiSession session;
};

// ARGB32 pixel channels.
int red(std::uint32_t p) { return int((p >> 16) & 0xFF); }
int green(std::uint32_t p) { return int((p >> 8) & 0xFF); }
int blue(std::uint32_t p) { return int(p & 0xFF); }

TEST_F(RenderTest, DemoLayoutDrawsOnPhoneAndTablet) {
    for (const char* device : {"phone", "tablet"}) {
        testsupport::resetUi(device);
        auto demo = std::make_shared<testsupport::DemoScreen>();
        auto window = testsupport::showInWindow(demo);
        testsupport::advance(0.3);  // the spinner turns a little

        render::Renderer renderer;
        auto surface = renderer.render(*window);
        ui::Size screen = ui::Screen::main().bounds().size;
        EXPECT_EQ(surface->pixelWidth(), int(screen.width * 2)) << device;
        EXPECT_EQ(surface->pixelHeight(), int(screen.height * 2)) << device;
        EXPECT_GT(surface->countPixelsUnlike(surface->pixel(0, 0)), std::size_t(surface->pixelWidth()) * 100) << device;

        // The top bar's blue under the status bar, at the left edge.
        auto bar = surface->pixel(4, 50 * 2);
        EXPECT_EQ(red(bar), 79) << device;
        EXPECT_EQ(green(bar), 170) << device;
        EXPECT_EQ(blue(bar), 254) << device;
        // The stretched table and grid reach the bottom of the screen, 16 points in.
        auto grid = demo->gridView->convertRectTo(demo->gridView->bounds(), nullptr);
        EXPECT_NEAR(grid.maxY(), screen.height - 16, 0.5) << device;

        EXPECT_TRUE(surface->writePNG(testsupport::artifactPath(std::string("demo-") + device))) << device;
    }
}

TEST_F(RenderTest, DrawsPresentationValuesClippingAndCorners) {
    auto root = ui::View::create({0, 0, 100, 100});
    root->setBackgroundColor(ui::Color::white());
    auto box = ui::View::create({10, 10, 80, 80});
    box->setBackgroundColor(ui::Color::black());
    box->layer().setCornerRadius(20);
    box->setClipsToBounds(true);
    auto inner = ui::View::create({-20, -20, 200, 200});
    inner->setBackgroundColor({1, 0, 0, 1});
    box->addSubview(inner);
    root->addSubview(box);

    render::Renderer renderer({1});
    auto surface = renderer.render(*root);
    EXPECT_EQ(surface->pixel(50, 50), 0xFFFF0000u) << "the child fills the box";
    EXPECT_EQ(surface->pixel(11, 11), 0xFFFFFFFFu) << "the rounded corner clips the child";
    EXPECT_EQ(surface->pixel(95, 95), 0xFFFFFFFFu) << "nothing outside the box";

    // Mid-fade the box is drawn half blended; at the end it is gone.
    ui::animate(0.2, [&] { box->setAlpha(0); });
    testsupport::advance(0.1);
    auto mid = renderer.render(*root)->pixel(50, 50);
    EXPECT_GT(green(mid), 40);
    EXPECT_LT(green(mid), 215);
    EXPECT_EQ(red(mid), 255);
    testsupport::advance(0.1);
    EXPECT_EQ(renderer.render(*root)->pixel(50, 50), 0xFFFFFFFFu);

    // A scale transform draws about the centre.
    box->setAlpha(1);
    box->setTransform(ui::Transform::scale(0.5, 0.5));
    auto scaled = renderer.render(*root);
    EXPECT_EQ(scaled->pixel(20, 50), 0xFFFFFFFFu);
    EXPECT_EQ(scaled->pixel(50, 50), 0xFFFF0000u);
}

TEST_F(RenderTest, AlertDimsTheScreenBehindItsCard) {
    auto demo = std::make_shared<testsupport::DemoScreen>();
    auto window = testsupport::showInWindow(demo);
    ui::AlertView::create("提示", "请您大发慈悲给一个好评吧！", {}, "狠心拒绝", {"赏赐一个"})->show();
    render::Renderer renderer;
    auto surface = renderer.render(*window);
    auto bar = surface->pixel(4, 50 * 2);
    EXPECT_LT(blue(bar), 200) << "the top bar shows darkened behind the alert";
    auto middle = surface->pixel(surface->pixelWidth() / 2, surface->pixelHeight() / 2);
    EXPECT_GT(green(middle), 200) << "the card is light";
    EXPECT_TRUE(surface->writePNG(testsupport::artifactPath("alert-phone")));
}

TEST_F(RenderTest, WritesAScreenshotOfAnyViewAtTheScreensScale) {
    testsupport::resetUi("phone6p");
    auto label = ui::Label::create({0, 0, 120, 30});
    label->setText("每日奖励");
    label->setFont(ui::Font("迷你简卡通", 22));
    label->setBackgroundColor(ui::Color::white());
    auto path = testsupport::artifactPath("label-phone6p");
    ASSERT_TRUE(render::writeScreenshot(*label, path));
    render::Renderer renderer;
    auto surface = renderer.render(*label);
    EXPECT_EQ(surface->pixelWidth(), 360);
    EXPECT_GT(surface->countPixelsUnlike(0xFFFFFFFFu), 200u) << "the text is drawn";
}

}  // namespace
