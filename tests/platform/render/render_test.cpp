#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "render/Renderer.h"
#include "support/TestEnvironment.h"
#include "support/UiTestSupport.h"
#include "ui/Ui.h"

namespace {

class RenderTest : public testsupport::EnvironmentTest {
protected:
    testsupport::UiSession session;
};

// A demo screen at the root of a navigation controller, in a window of the device set up afresh.
struct DemoNav {
    std::shared_ptr<testsupport::DemoScreen> first;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::Window> window;
};
DemoNav showDemoNav(const char* device) {
    testsupport::resetUi(device);
    auto first = std::make_shared<testsupport::DemoScreen>();
    auto nav = ui::NavigationController::create(first);
    auto window = testsupport::showInWindow(nav);
    return {first, nav, window};
}

// A tall opaque picture of 8 x 40 pixels, a row a shade apart from the next.
std::shared_ptr<ui::Image> tallPicture(std::uint32_t firstRow) {
    auto tall = std::make_shared<ui::Image>(8, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 8; ++x) reinterpret_cast<std::uint32_t*>(tall->data() + y * tall->stride())[x] = firstRow + y;
    return tall;
}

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

// A text taller than its label shows the lines that fit whole, the last one ending in an
// ellipsis, also where its lines come from line breaks (which pango's own limit counts per
// paragraph) or pass the label's line limit: never centred and cut through its first and last
// lines. It draws as a label holding just those lines does.
TEST_F(RenderTest, ATextTallerThanItsLabelShowsTheLinesThatFitWhole) {
    const ui::Font cartoon("迷你简卡通", 20);
    const std::string empty = "还没有收藏的题目\n答题时点一下收藏\n就会出现在这里";
    const struct Case {
        const char* name;
        std::string text;
        ui::Font font;
        ui::Size size;
        int lines;
        std::string shown;
    } cases[] = {
        {"line breaks", empty, cartoon, {335, 60}, 0, "还没有收藏的题目\n答题时点一下收藏…"},
        {"past the line limit", empty, cartoon, {335, 120}, 2, "还没有收藏的题目\n答题时点一下收藏…"},
        {"a full last line", "一二三四五\n六七八九十\n再一行", cartoon, {101, 50}, 0, "一二三四五\n六七八九…"},
        {"the system font", "存储空间不足或无法写入，\n智力值和答题进度暂时保存不了", ui::Font::system(18), {264, 30}, 0,
         "存储空间不足或无法写入，…"},
    };
    render::Options options;
    options.scale = 2;
    options.reuseDrawn = false;
    render::Renderer renderer(options);
    auto draw = [&](const std::string& text, const Case& c) {
        auto label = ui::Label::create({0, 0, c.size.width, c.size.height});
        label->setBackgroundColor(ui::Color::white());
        label->setFont(c.font);
        label->setNumberOfLines(c.lines);
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setText(text);
        return label;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cut = draw(c.text, c);
        const ui::Rect ink = render::textInk(*cut);
        EXPECT_GE(ink.minY(), 0);
        EXPECT_LE(ink.maxY(), c.size.height);
        auto expected = draw(c.shown, c);
        ASSERT_LE(ui::textSize(c.shown, c.font, {c.size.width, ui::kUnbounded}).height, c.size.height);
        const auto got = renderer.render(*cut), want = renderer.render(*expected);
        ASSERT_EQ(got->stride(), want->stride());
        EXPECT_EQ(std::memcmp(got->data(), want->data(), std::size_t(got->stride()) * got->pixelHeight()), 0)
            << "draws other than a label holding \"" << c.shown << "\"";
    }
}

// Leaving out what an opaque view covers gives the same frame to the bit, also where a cover
// lies off the pixel grid, is rounded, translucent, transformed or clipped, and where what it
// covers spills out (shadows, pictures) or is drawn over the cover (a border).
TEST_F(RenderTest, LeavingOutWhatIsCoveredKeepsEveryPixel) {
    auto root = ui::View::create({0, 0, 200, 150});
    root->setBackgroundColor(ui::Color::white());
    auto add = [](const std::shared_ptr<ui::View>& parent, ui::Rect frame, ui::Color color) {
        auto view = ui::View::create(frame);
        view->setBackgroundColor(color);
        parent->addSubview(view);
        return view;
    };
    const ui::Color red{1, 0, 0, 1}, green{0, 0.6, 0, 1}, blue{0, 0, 1, 1};

    // Off the grid: the cover's edge pixels are only partly covered.
    add(root, {10.3, 10.3, 30.2, 30.2}, red);
    add(root, {10.3, 10.3, 30.2, 30.2}, green);
    // Rounded: the corners show what lies under.
    add(root, {50, 10, 30, 30}, red);
    add(root, {50, 10, 30, 30}, blue)->layer().setCornerRadius(8);
    // Translucent.
    add(root, {90, 10, 30, 30}, red);
    add(root, {90, 10, 30, 30}, green)->setAlpha(0.5);
    // A shadow spilling out from under a cover of the view's own size.
    auto shadowed = add(root, {130, 10, 30, 30}, red);
    shadowed->layer().setShadowOpacity(0.6);
    shadowed->layer().setShadowRadius(4);
    shadowed->layer().setShadowOffset({2, 3});
    add(root, {130, 10, 30, 30}, blue);
    // A border is drawn over the subview that covers the rest of its view.
    auto bordered = add(root, {10, 60, 30, 30}, red);
    bordered->layer().setBorderWidth(2);
    bordered->layer().setBorderColor(blue);
    add(bordered, {0, 0, 30, 30}, green);
    // A cover scaled down about its centre hides only part of what lies under.
    add(root, {50, 60, 30, 30}, red);
    add(root, {50, 60, 30, 30}, green)->setTransform(ui::Transform::scale(0.5, 0.5));
    // A cover clipped by its parent covers only the parent's part.
    add(root, {90, 60, 30, 30}, red);
    auto clip = add(root, {90, 60, 15, 30}, ui::Color::clear());
    clip->setClipsToBounds(true);
    add(clip, {0, 0, 30, 30}, blue);
    // A picture spilling out of its view, and a cover of the view's own size.
    auto picture = ui::ImageView::create({135, 65, 20, 20});
    picture->setImage(ui::Image::named("checkmark.png"));
    picture->setContentMode(ui::ContentMode::ScaleAspectFill);
    root->addSubview(picture);
    add(root, {135, 65, 20, 20}, green);
    // Pictures shown shrunk, on whole pixels and off them, and under a rounded clip.
    auto art = std::make_shared<ui::Image>(97, 61);
    for (int y = 0; y < art->pixelHeight(); ++y)
        for (int x = 0; x < art->pixelWidth(); ++x) {
            const std::uint32_t a = (x * 7 + y * 3) % 256, r = (x * 5 % 256) * a / 255, g = (y * 9 % 256) * a / 255;
            reinterpret_cast<std::uint32_t*>(art->data() + y * art->stride())[x] = a << 24 | r << 16 | g << 8 | (a / 2);
        }
    for (const ui::Rect frame : {ui::Rect{160, 100, 30, 20}, ui::Rect{160.25, 125.5, 30, 20}}) {
        auto shrunk = ui::ImageView::create(frame);
        shrunk->setImage(art);
        root->addSubview(shrunk);
    }
    auto round = add(root, {55, 100, 30, 30}, ui::Color::white());
    round->layer().setCornerRadius(15);
    round->setClipsToBounds(true);
    auto inRound = ui::ImageView::create({0, 0, 30, 30});
    inRound->setImage(art);
    inRound->setContentMode(ui::ContentMode::ScaleAspectFill);
    round->addSubview(inRound);
    // A translucent group under an opaque cover is left out whole.
    auto group = add(root, {10, 110, 30, 30}, red);
    group->setAlpha(0.5);
    add(group, {5, 5, 10, 10}, blue);
    add(root, {5, 105, 40, 40}, green);

    for (double scale : {1.0, 1.5, 2.0, 3.0}) {
        EXPECT_EQ(testsupport::differenceWhenSkippingCovered(*root, "skip-covered-" + std::to_string(int(scale * 10)),
                                                             scale),
                  "")
            << "scale " << scale;
    }
    render::Renderer renderer({2});
    renderer.render(*root);
    EXPECT_TRUE(renderer.lastFrame().skippedClear) << "the root is opaque";
    EXPECT_GE(renderer.lastFrame().skippedTrees, 3) << "the red squares under whole covers, the group";

    // Backgrounds partly covered: a page shows only between a bar, rows off the grid, a rounded
    // card (its corners show what lies under) and a translucent row; a translucent panel (on whole
    // pixels at even scales) is covered by its own rows but for a gap; a round view partly; the
    // clear shows below the page.
    {
        auto screen = ui::View::create({0, 0, 120, 160});
        auto page = add(screen, {0, 0, 120, 152}, ui::Color{0.9, 0.9, 0.9, 1});
        add(page, {0, 0, 120, 20.3}, red);
        for (int row = 0; row < 4; ++row) add(page, {0, 20.3 + row * 15.1, 120, 14.6}, ui::Color::white());
        add(page, {10, 90, 50, 30}, green)->layer().setCornerRadius(9);
        add(page, {0, 125, 120, 10}, green)->setAlpha(0.4);
        auto panel = add(page, {70.5, 90, 40, 60}, ui::Color{0.5, 0.2, 0.7, 0.6});
        add(panel, {0, 0, 40, 28}, red);
        add(panel, {0, 31, 40, 29}, blue);
        auto disc = add(page, {5, 138, 20, 20}, red);
        disc->layer().setCornerRadius(10);
        add(page, {0, 145, 15, 15}, green);
        for (double scale : {1.0, 1.5, 2.0, 3.0})
            EXPECT_EQ(testsupport::differenceWhenSkippingCovered(
                          *screen, "skip-covered-partly-" + std::to_string(int(scale * 10)), scale),
                      "")
                << "scale " << scale;
        render::Renderer clipping({2});
        clipping.render(*screen);
        EXPECT_GE(clipping.lastFrame().clippedFills, 2) << "the page, the panel";
        EXPECT_FALSE(clipping.lastFrame().skippedClear);
    }

    // The demo screen, on both screens, with an alert over it.
    for (const char* device : {"phone", "tablet"}) {
        testsupport::resetUi(device);
        auto demo = std::make_shared<testsupport::DemoScreen>();
        auto window = testsupport::showInWindow(demo);
        EXPECT_EQ(testsupport::differenceWhenSkippingCovered(*window, std::string("skip-covered-demo-") + device), "");
        ui::AlertView::create("提示", "请您大发慈悲给一个好评吧！", {}, "狠心拒绝", {"赏赐一个"})->show();
        testsupport::settle();
        EXPECT_EQ(testsupport::differenceWhenSkippingCovered(*window, std::string("skip-covered-alert-") + device), "");
    }
}

// Round tiles and labels kept from earlier frames draw as drawing them afresh does (to within
// antialiasing rounding), wherever they land on the pixel grid, and follow what changes.
TEST_F(RenderTest, ReusedShapesAndTextDrawAsFresh) {
    auto root = ui::View::create({0, 0, 240, 120});
    root->setBackgroundColor({0.93, 0.96, 1, 1});
    std::vector<std::shared_ptr<ui::View>> tiles;
    std::vector<std::shared_ptr<ui::Label>> labels;
    auto picture = std::make_shared<ui::Image>(96, 96);  // drawn at its own pixels at scale 2
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x) {
            const std::uint32_t argb = 0xFF000000u | std::uint32_t(x * 2) << 16 | std::uint32_t(y * 2) << 8 | 0x40u;
            std::memcpy(picture->data() + y * picture->stride() + x * 4, &argb, 4);
        }
    for (int i = 0; i < 3; ++i) {
        auto tile = ui::View::create({10 + i * 75.3, 10.25 + i * 0.4, 60, 60});
        tile->setBackgroundColor(ui::Color::white());
        tile->layer().setCornerRadius(30);
        tile->layer().setBorderWidth(2);
        tile->layer().setBorderColor({0.81, 0.89, 0.98, 1});
        tile->setClipsToBounds(true);
        // A picture whose corners reach past the round outline, which trims them.
        auto logo = ui::ImageView::create();
        logo->setFrame({6, 6, 48, 48});
        logo->setContentMode(ui::ContentMode::ScaleAspectFit);
        logo->setImage(picture);
        tile->addSubview(logo);
        root->addSubview(tile);
        tiles.push_back(tile);
        auto label = ui::Label::create({i * 75.3, 80, 80, 26});
        label->setText("动物");
        label->setTextAlignment(ui::TextAlignment::Center);
        root->addSubview(label);
        labels.push_back(label);
    }
    // Pictures drawn scaled (40 pixels into 96) are kept scaled.
    auto smallPicture = [](std::uint32_t tint) {
        auto image = std::make_shared<ui::Image>(40, 40);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                const std::uint32_t argb = 0xFF000000u | std::uint32_t(x * 6) << 16 | std::uint32_t(y * 6) << 8 | tint;
                std::memcpy(image->data() + y * image->stride() + x * 4, &argb, 4);
            }
        return image;
    };
    auto scaledLogo = std::dynamic_pointer_cast<ui::ImageView>(tiles[0]->subviews().front());
    scaledLogo->setImage(smallPicture(0x20));
    // A rounded card, translucent, with a border: kept pictures of rounded rects, not only discs.
    auto card = ui::View::create({20.4, 5.3, 110, 60});
    card->setBackgroundColor({0.2, 0.5, 0.9, 0.6});
    card->layer().setCornerRadius(9);
    card->layer().setBorderWidth(1.5);
    card->layer().setBorderColor({0.9, 0.3, 0.1, 0.8});
    root->insertSubview(card, 0);
    render::Options fresh;
    fresh.scale = 2;
    fresh.reuseDrawn = false;
    render::Renderer reusing({2}), everything(fresh);
    auto expectNear = [](const render::Surface& a, const render::Surface& b, const char* what) {
        int worst = 0, wx = 0, wy = 0;
        for (int y = 0; y < a.pixelHeight(); ++y)
            for (int x = 0; x < a.pixelWidth(); ++x)
                for (int shift : {0, 8, 16, 24}) {
                    int d = std::abs(int((a.pixel(x, y) >> shift) & 0xFF) - int((b.pixel(x, y) >> shift) & 0xFF));
                    if (d > worst) worst = d, wx = x, wy = y;
                }
        EXPECT_LE(worst, 2) << what << " at " << wx << "," << wy << std::hex << " " << a.pixel(wx, wy) << " " << b.pixel(wx, wy);
    };
    for (int frame = 0; frame < 2; ++frame)
        expectNear(*reusing.render(*root), *everything.render(*root), frame ? "again" : "first");

    // Moved a fraction of a pixel, recoloured and relabelled, they draw anew.
    tiles[1]->setFrame(tiles[1]->frame().offsetBy(0.3, 0.7));
    tiles[2]->layer().setBorderColor({1, 0, 0, 1});
    labels[0]->setText("植物");
    auto before = everything.render(*root);
    expectNear(*reusing.render(*root), *before, "changed");
    // A picture kept scaled serves where it moves by whole pixels, and is drawn anew where it moves
    // within a pixel or shows another image.
    tiles[0]->setFrame(tiles[0]->frame().offsetBy(1, 1.5));
    expectNear(*reusing.render(*root), *everything.render(*root), "scaled picture moved by whole pixels");
    tiles[0]->setFrame(tiles[0]->frame().offsetBy(0.25, 0));
    expectNear(*reusing.render(*root), *everything.render(*root), "scaled picture moved within a pixel");
    scaledLogo->setImage(smallPicture(0xC0));
    expectNear(*reusing.render(*root), *everything.render(*root), "scaled picture replaced");
    scaledLogo->setFrame({8, 8, 40, 40});
    expectNear(*reusing.render(*root), *everything.render(*root), "scaled picture resized");
    auto repainted = scaledLogo->image();
    std::memset(repainted->data(), 0xFF, repainted->byteSize() / 2);
    scaledLogo->setImage(repainted);
    expectNear(*reusing.render(*root), *everything.render(*root), "scaled picture repainted and set again");
    before = everything.render(*root);
    labels[0]->setText("动物");
    std::size_t differing = 0;
    auto after = reusing.render(*root);
    for (int y = 0; y < after->pixelHeight(); ++y)
        for (int x = 0; x < after->pixelWidth(); ++x) differing += after->pixel(x, y) != before->pixel(x, y);
    EXPECT_GT(differing, 20u) << "the label shows its new text";
}

// A logo fading in within a disc blends its picture, trimmed to the disc, by its alpha: each pixel
// lies that far from the frame without it towards the frame with it whole.
TEST_F(RenderTest, AFadingLogoInADiscBlendsByItsAlpha) {
    auto root = ui::View::create({0, 0, 80, 80});
    root->setBackgroundColor({0.9, 0.95, 1, 1});
    auto disc = ui::View::create({10.5, 10, 60, 60});
    disc->setBackgroundColor({1, 0.8, 0.2, 1});
    disc->layer().setCornerRadius(30);
    disc->setClipsToBounds(true);
    auto image = std::make_shared<ui::Image>(30, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            const std::uint32_t argb = 0xFF000000u | std::uint32_t(x * 8) << 16 | std::uint32_t(200 - y * 6) << 8 | 0x60u;
            std::memcpy(image->data() + y * image->stride() + x * 4, &argb, 4);
        }
    auto logo = ui::ImageView::create();
    logo->setFrame({-4, -4, 68, 68});  // its corners lie outside the disc
    logo->setImage(image);
    disc->addSubview(logo);
    root->addSubview(disc);
    for (const bool reuse : {true, false}) {
        SCOPED_TRACE(reuse ? "reusing" : "drawing afresh");
        render::Options options;
        options.scale = 2;
        options.reuseDrawn = reuse;
        options.keepPictures = reuse;
        render::Renderer renderer(options);
        logo->setHidden(true);
        auto without = renderer.render(*root);
        logo->setHidden(false);
        logo->setAlpha(1);
        auto whole = renderer.render(*root);
        for (const double alpha : {0.2, 0.5, 0.85}) {
            logo->setAlpha(alpha);
            auto faded = renderer.render(*root);
            int worst = 0, wx = 0, wy = 0;
            for (int y = 0; y < faded->pixelHeight(); ++y)
                for (int x = 0; x < faded->pixelWidth(); ++x)
                    for (int shift : {0, 8, 16}) {
                        const int a = int(without->pixel(x, y) >> shift & 0xFF), b = int(whole->pixel(x, y) >> shift & 0xFF);
                        const int d = std::abs(int(faded->pixel(x, y) >> shift & 0xFF) - int(std::lround(a + alpha * (b - a))));
                        if (d > worst) worst = d, wx = x, wy = y;
                    }
            EXPECT_LE(worst, 2) << "alpha " << alpha << " at " << wx << "," << wy;
        }
    }
}

// Frames drawn with kept pictures of a sliding screen and of a table's rows are the frames drawn
// afresh: to the bit wherever the screen stands still (a frame once a motion stops included), and
// to within a few rounding steps on a few curved edges while it moves. Through a push, a scroll on
// and off whole pixels, a row changed, a pop.
TEST_F(RenderTest, KeptPicturesDrawAsFresh) {
    for (const char* device : {"phone", "tablet"}) {
        SCOPED_TRACE(device);
        auto [first, nav, window] = showDemoNav(device);
        testsupport::settle();
        render::Options fresh;
        fresh.keepPictures = false;
        render::Renderer keeping, drawing(fresh);
        const ui::Size size = ui::Screen::main().currentModeSize();
        render::Surface kept(int(size.width), int(size.height)), drawn(int(size.width), int(size.height));
        int reusedFrames = 0;
        auto compare = [&](const std::string& what, bool motion = false) {
            keeping.draw(*window, kept);
            drawing.draw(*window, drawn);
            const auto& frame = keeping.lastFrame();
            reusedFrames += frame.keptPictures > frame.madePictures;
            const bool moved = frame.movedPictures > 0;
            std::size_t differing = 0;
            int worst = 0;
            for (int y = 0; y < kept.pixelHeight(); ++y)
                for (int x = 0; x < kept.pixelWidth(); ++x) {
                    const std::uint32_t a = kept.pixel(x, y), b = drawn.pixel(x, y);
                    if (a == b) continue;
                    ++differing;
                    for (int shift : {0, 8, 16, 24})
                        worst = std::max(worst, std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)));
                }
            if (motion) {
                EXPECT_LE(worst, 4) << what;
                EXPECT_LT(differing, std::size_t(kept.pixelWidth())) << what;
            } else {
                EXPECT_EQ(differing, 0u) << what;
            }
            if (differing && (!motion || worst > 4)) {
                kept.writePNG(testsupport::artifactPath(std::string("kept-") + device + "-" + what));
                drawn.writePNG(testsupport::artifactPath(std::string("drawn-") + device + "-" + what));
            }
            return moved;
        };
        // Once still, a frame more draws the pictures that were moved where they now are.
        auto settleFrames = [&](const std::string& what) {
            testsupport::advance(0.1);
            compare(what + " landed", true);
            EXPECT_FALSE(compare(what + " settled"));
        };
        compare("still");
        EXPECT_FALSE(compare("still again"));

        // A turning spinner changes the screen every frame: a screen without one slides in.
        auto second = std::make_shared<testsupport::DemoScreen>();
        second->view();
        second->spinner->stopAnimating();
        first->spinner->stopAnimating();
        nav->pushViewController(second, true);
        reusedFrames = 0;
        for (int i = 0; i < 24; ++i) {
            testsupport::advance(1.0 / 60);
            compare("push " + std::to_string(i), true);
        }
        EXPECT_GT(reusedFrames, 10) << "the sliding screens are copied, not drawn again";
        settleFrames("push");

        // Rows under a rounded clip are drawn as they are; under a square one, copied.
        auto table = second->tableView;
        table->layer().setCornerRadius(0);
        for (double step : {12.0, 7.3, 0.25, 20.0, 40.0, 41.5}) {
            table->setContentOffset({0, table->contentOffset().y + step}, false);
            compare("scroll " + std::to_string(step), true);
        }
        settleFrames("scroll");
        auto row = table->visibleCells().front();
        row->textLabel()->setText("changed");
        compare("row changed");
        row->setBackgroundColor({0.9, 0.95, 1, 1});
        compare("row recoloured");

        nav->popViewControllerAnimated(true);
        for (int i = 0; i < 24; ++i) {
            testsupport::advance(1.0 / 60);
            compare("pop " + std::to_string(i), true);
        }
        settleFrames("pop");

        // A screen that begins its slide changing is drawn as usual to the end of it, even once
        // it settles midway: no picture is made for the few frames left.
        auto third = std::make_shared<testsupport::DemoScreen>();
        third->view();
        third->spinner->stopAnimating();
        first->spinner->startAnimating();
        first->tableView->layer().setCornerRadius(0);  // its rows could be kept
        nav->pushViewController(third, true);
        int madeAfterSettling = 0, madeInPush = 0;
        for (int i = 0; i < 24; ++i) {
            testsupport::advance(1.0 / 60);
            if (i == 6) first->spinner->stopAnimating();
            compare("push past a spinner " + std::to_string(i), true);
            if (i >= 6) madeAfterSettling += keeping.lastFrame().madePictures;
            madeInPush += keeping.lastFrame().madePictures;
        }
        EXPECT_EQ(madeAfterSettling, 0);
        // Nor of the rows inside it, which slide with it: only the screen sliding in is kept.
        EXPECT_EQ(madeInPush, 1);
        settleFrames("push past a spinner");
    }
}

// A frame for a window at half its size leaves the sliding screens' pictures to the window, halved
// once. What the window shows is what halving a frame drawn whole shows, to the bit: also where the
// status bar and a label are drawn over the screens, and beside a square that covers them with
// edges on odd pixels (halved blocks there hold both).
TEST_F(RenderTest, PicturesLeftToAHalfSizeWindowShowAsTheWholeFrame) {
    for (const char* device : {"phone", "tablet"}) {
        SCOPED_TRACE(device);
        auto [first, nav, window] = showDemoNav(device);
        nav->setNavigationBarHidden(true, false);
        auto overLabel = std::make_shared<ui::Label>(ui::Rect{30, 200, 150, 40});
        overLabel->setText("over the screens");
        window->addSubview(overLabel);
        auto oddSquare = std::make_shared<ui::View>(ui::Rect{40.5, 300.5, 20, 20});
        oddSquare->setBackgroundColor({0.2, 0.6, 0.3, 1});
        window->addSubview(oddSquare);
        testsupport::settle();
        render::Options whole;
        whole.leaveToWindow = false;
        render::Renderer leaving, drawing(whole);
        const ui::Size size = ui::Screen::main().currentModeSize();
        const int w = int(size.width), h = int(size.height);
        render::Surface a(w, h), b(w, h);
        std::vector<std::uint32_t> shown(std::size_t(w / 2 * h / 2)), expected(shown.size());
        int framesLeft = 0;
        auto compare = [&](const std::string& what) {
            std::vector<render::HalfCopy> left, none;
            leaving.draw(*window, a, &left);
            drawing.draw(*window, b, &none);
            EXPECT_TRUE(none.empty()) << what;
            framesLeft += !left.empty();
            auto* out = reinterpret_cast<unsigned char*>(shown.data());
            render::halve(a.data(), a.stride(), w, h, out, w / 2 * 4);
            for (const auto& l : left) {
                ASSERT_TRUE(l.x % 2 == 0 && l.y % 2 == 0 && l.width % 2 == 0 && l.height % 2 == 0) << what;
                ASSERT_TRUE(l.x >= 0 && l.y >= 0 && l.x + l.width <= w && l.y + l.height <= h) << what;
                for (int y = 0; y < l.height / 2; ++y)
                    std::memcpy(out + (std::ptrdiff_t(l.y / 2 + y) * (w / 2) + l.x / 2) * 4,
                                l.pixels + std::ptrdiff_t(y) * l.stride, std::size_t(l.width / 2) * 4);
            }
            render::halve(b.data(), b.stride(), w, h, reinterpret_cast<unsigned char*>(expected.data()), w / 2 * 4);
            std::size_t differing = 0;
            for (std::size_t i = 0; i < shown.size(); ++i) differing += shown[i] != expected[i];
            EXPECT_EQ(differing, 0u) << what;
        };
        compare("still");
        auto second = std::make_shared<testsupport::DemoScreen>();
        second->view();
        second->spinner->stopAnimating();
        first->spinner->stopAnimating();
        nav->pushViewController(second, true);
        for (int i = 0; i < 24; ++i) {
            testsupport::advance(1.0 / 60);
            compare("push " + std::to_string(i));
        }
        nav->popViewControllerAnimated(true);
        for (int i = 0; i < 24; ++i) {
            testsupport::advance(1.0 / 60);
            compare("pop " + std::to_string(i));
        }
        EXPECT_GT(framesLeft, 30) << "the sliding screens go to the window as pictures";
    }
}

// See-through rows of a scroll view are kept as pictures drawn on the plain colour under them, and
// only then: each fixture below puts something else under some rows, which such a picture would hide.
TEST_F(RenderTest, SeeThroughRowsOnAPlainColourDrawAsFresh) {
    struct Fixture {
        const char* name;
        bool kept;  // whether the rows may be copied from pictures
        std::function<void(ui::View& root, ui::ScrollView& scroll)> change;
    };
    const ui::Color paper = ui::Color::rgb255(238, 246, 255);
    const std::vector<Fixture> fixtures = {
        {"plain", true, [](ui::View&, ui::ScrollView&) {}},
        {"mark under the list", false,
         [](ui::View& root, ui::ScrollView& scroll) {
             auto mark = ui::Label::create({30, 60, 200, 40});
             mark->setText("under");
             root.insertSubview(mark, 0);
             (void)scroll;
         }},
        {"picture spilling over the list", false,
         [](ui::View& root, ui::ScrollView&) {
             // Its frame ends above the list; filled by a tall picture, it paints into it.
             auto spill = ui::ImageView::create({40, 10, 40, 20});
             spill->setImage(tallPicture(0xFF204080u));
             spill->setContentMode(ui::ContentMode::ScaleAspectFill);
             root.insertSubview(spill, 0);
         }},
        {"picture spilling out of a row", true,
         [](ui::View&, ui::ScrollView& scroll) {
             auto spill = ui::ImageView::create({200, 38, 20, 10});
             spill->setImage(tallPicture(0xFF803020u));
             spill->setContentMode(ui::ContentMode::ScaleAspectFill);
             scroll.subviews()[2]->addSubview(spill);
         }},
        {"translucent page", false, [](ui::View& root, ui::ScrollView&) { root.setBackgroundColor({0.2, 0.6, 0.2, 0.6}); }},
        {"rounded page", false, [](ui::View& root, ui::ScrollView&) { root.layer().setCornerRadius(60); }},
        {"faded list", false, [](ui::View&, ui::ScrollView& scroll) { scroll.setAlpha(0.5); }},
        {"rows overlapping", false,
         [](ui::View&, ui::ScrollView& scroll) {
             auto rows = scroll.subviews();
             for (std::size_t i = 1; i < rows.size(); i += 2) {
                 ui::Rect f = rows[i]->frame();
                 rows[i]->setFrame(f.offsetBy(0, -12));
             }
         }},
    };
    for (const auto& fixture : fixtures) {
        SCOPED_TRACE(fixture.name);
        auto root = ui::View::create({0, 0, 240, 300});
        root->setBackgroundColor(paper);
        auto scroll = ui::ScrollView::create({0, 30.5, 240, 240});
        scroll->setShowsVerticalScrollIndicator(false);
        root->addSubview(scroll);
        for (int i = 0; i < 12; ++i) {
            auto row = ui::View::create({0, 50.0 * i, 240, 50});
            auto card = ui::View::create({10, 4, 220, 42});
            card->setBackgroundColor(ui::Color::white());
            card->layer().setCornerRadius(8);
            auto text = ui::Label::create({12, 4, 196, 34});
            text->setText("第" + std::to_string(i + 1) + "行 row");
            card->addSubview(text);
            row->addSubview(card);
            if (i % 3 == 1) {
                row->setBackgroundColor({1, 0.8, 0.2, 0.4});
                row->layer().setCornerRadius(12);
            }
            scroll->addSubview(row);
        }
        scroll->setContentSize({240, 600});
        fixture.change(*root, *scroll);

        render::Renderer keeping({.scale = 2}), drawing({.scale = 2, .keepPictures = false});
        render::Surface kept(480, 600), drawn(480, 600);
        int keptFrames = 0;
        auto compare = [&](const std::string& what) {
            keeping.draw(*root, kept);
            drawing.draw(*root, drawn);
            keptFrames += keeping.lastFrame().keptPictures > 0;
            int differing = 0;
            for (int y = 0; y < 600; ++y)
                for (int x = 0; x < 480; ++x) differing += kept.pixel(x, y) != drawn.pixel(x, y);
            EXPECT_EQ(differing, 0) << what;
            if (differing) {
                kept.writePNG(testsupport::artifactPath(std::string("kept-") + fixture.name + "-" + what));
                drawn.writePNG(testsupport::artifactPath(std::string("drawn-") + fixture.name + "-" + what));
            }
        };
        compare("still");
        // Nothing is kept before the list first moves: a first frame makes no pictures.
        EXPECT_EQ(keeping.lastFrame().madePictures, 0);
        // Whole-pixel steps and one that the scroll view's snapping moves to the next pixel.
        for (double step : {10.0, 25.5, 0.25, 60.0, 7.0}) {
            scroll->setContentOffset({0, scroll->contentOffset().y + step}, false);
            compare("scrolled by " + std::to_string(step));
        }
        if (fixture.kept) {
            EXPECT_GT(keptFrames, 0);
        }
    }
}

// The frame halved for a window of half its size: each pixel the rounded mean of its 2 x 2 block,
// at widths that take the wide steps, the odd pixels after them, or both, and an odd last column.
TEST(RenderHalveTest, AveragesEachBlockRounded) {
    for (const int w : {6, 8, 9, 22, 37}) {
        const int h = 4, stride = w + 3, targetStride = w / 2 + 1;
        std::vector<std::uint32_t> source(stride * h), target(targetStride * h / 2, 0xDEADBEEF);
        for (int i = 0; i < stride * h; ++i) source[i] = std::uint32_t(i * 2654435761u);
        source[0] = source[1] = source[stride] = source[stride + 1] = 0xFFFFFFFF;
        source[2] = source[3] = source[stride + 2] = source[stride + 3] = 0xFEFFFFFF;  // rounds up
        render::halve(reinterpret_cast<const unsigned char*>(source.data()), stride * 4, w, h,
                      reinterpret_cast<unsigned char*>(target.data()), targetStride * 4);
        for (int y = 0; y < h / 2; ++y) {
            for (int x = 0; x < w / 2; ++x) {
                std::uint32_t expected = 0;
                for (int shift : {0, 8, 16, 24}) {
                    int sum = 2;
                    for (int dy : {0, 1})
                        for (int dx : {0, 1}) sum += int(source[(2 * y + dy) * stride + 2 * x + dx] >> shift & 0xFF);
                    expected |= std::uint32_t(sum >> 2) << shift;
                }
                EXPECT_EQ(target[y * targetStride + x], expected) << w << ": " << x << "," << y;
            }
            EXPECT_EQ(target[y * targetStride + w / 2], 0xDEADBEEF) << w << ": written past the row";
        }
        EXPECT_EQ(target[0], 0xFFFFFFFFu);
        EXPECT_EQ(target[1], 0xFEFFFFFFu);
    }
}

}  // namespace
