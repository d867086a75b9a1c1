// Draws a dialog, a toast and a notice over a screen to PNG files in the build folder, for people
// to look at, and checks that each part shows in the picture.
#include <filesystem>

#include <gtest/gtest.h>

#include "render/Renderer.h"
#include "screens/BaseViewController.h"
#include "ui/Label.h"
#include "views/CustomPopView.h"
#include "views/FrameFixture.h"
#include "support/UiTestSupport.h"
#include "views/PopManager.h"
#include "views/PopNewView.h"
#include "views/PopView.h"

namespace {

using frametest::FrameTest;

// SetUp does nothing because the test launches each device itself and calls TearDown at the end of
// each round.
class RenderTest : public FrameTest {
protected:
    void SetUp() override {}

    // A screen with the top bar (a title) and the banner, pushed over the root.
    std::shared_ptr<BaseViewController> pushScreen() {
        auto screen = std::make_shared<BaseViewController>();
        // Pushed without animation and settled before the top bar and banner are added.
        app->nav->pushViewController(screen, false);
        settle();
        auto content = ui::View::create({0, 0, 100, 44});
        // The title spans the screen's width and the bar's 44-point height.
        auto title = ui::Label::create({0, 0, ui::Screen::main().bounds().width(), 44});
        title->setText("每日一题");
        title->setTextColor(ui::Color::white());
        title->setTextAlignment(ui::TextAlignment::Center);
        title->setFont(ui::Font("迷你简卡通", 20));
        content->addSubview(title);
        screen->view()->setBackgroundColor(ui::Color::rgb255(240, 246, 252));
        screen->drawNavTopContentView(content, true);
        screen->showBannerAD();
        settle();
        return screen;
    }

    // Writes the picture; each part must change pixels of it where it lies.
    void write(const std::string& name, const std::vector<std::shared_ptr<ui::View>>& parts) {
        // Pictures go to render/views under the build folder; create_directories does nothing if
        // it exists.
        const auto folder = std::filesystem::path(MZ_BINARY_DIR) / "render" / "views";
        std::filesystem::create_directories(folder);
        const auto path = folder / (name + ".png");
        // The file is written first; a separate render of the window is then used for the checks.
        ASSERT_TRUE(render::writeScreenshot(*app->win, path));
        render::Renderer renderer;
        auto surface = renderer.render(*app->win);
        // More than 1000 pixels must differ from the top-left one, so a blank or one-colour
        // picture fails.
        EXPECT_GT(surface->countPixelsUnlike(surface->pixel(0, 0)), 1000u) << path;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            ASSERT_TRUE(parts[i]) << name << ", part " << i;
            // Every part must account for more than 30 pixels of the picture; a null part stops
            // the test.
            EXPECT_GT(testsupport::pixelsShownBy(*app->win, *parts[i]), 30u) << name << ", part " << i;
        }
    }

    // The card, both labels and the middle button are always checked; a side button only when it
    // exists and is shown.
    static std::vector<std::shared_ptr<ui::View>> dialogParts(const CustomPopView& dialog) {
        std::vector<std::shared_ptr<ui::View>> parts = {dialog.popUpView(), dialog.titleLabel(), dialog.contentLabel(),
                                                        dialog.middleBtn()};
        for (const auto& button : {dialog.leftBtn(), dialog.rightBtn()})
            if (button && !button->isHidden()) parts.push_back(button);
        return parts;
    }

    std::shared_ptr<ui::View> toast(ui::View& host) {
        // The first toast view found anywhere under host.
        return testsupport::findView(host, [](ui::View& v) { return dynamic_cast<PopNewView*>(&v) != nullptr; });
    }
};

TEST_F(RenderTest, DialogToastAndNoticeOverAScreen) {
    for (const char* device : {"phone", "tablet"}) {
        launch(device);
        auto screen = pushScreen();
        const std::string suffix = std::string("-") + device;

        auto dialog = CustomPopView::create(ui::Screen::main().bounds());
        dialog->showPopViewInView(screen->view(), "提示", "'查看解析'需要耗费50智力值", "提示：求助朋友可以加智力值！",
                                  "确认查看", std::nullopt, "取消", {}, true);
        settle();
        write("dialog-two-buttons" + suffix, dialogParts(*dialog));
        EXPECT_TRUE(dialog->leftBtn()->isHidden());
        EXPECT_EQ(dialog->titleLabel()->text(), "提示");
        // The backdrop is removed so the next dialog is drawn without this one.
        dialog->customView()->removeFromSuperview();

        auto three = CustomPopView::create(ui::Screen::main().bounds());
        three->showPopViewInView(screen->view(), "跳过", "确定要跳过这道题吗？", std::nullopt, "求助+10", "放弃",
                                 "下一题", {}, true);
        settle();
        write("dialog-three-buttons" + suffix, dialogParts(*three));
        EXPECT_FALSE(three->leftBtn()->isHidden());
        EXPECT_FALSE(three->rightBtn()->isHidden());
        three->customView()->removeFromSuperview();

        PopManager::sharedInstance().showMessage("分享成功", 2, screen->view());
        // 0.6 s is past the toast's 0.5 s spring-in.
        advance(0.6);
        const ui::Rect area = ui::Screen::main().bounds();
        auto notice = PopView::create({(area.width() - 100) / 2, (area.height() - 100) / 2, 100, 100}, "收藏成功",
                                      "checkmark.png");
        screen->view()->addSubview(notice);
        loop().drain();
        auto shortToast = toast(*screen->view());
        ASSERT_TRUE(shortToast);
        write("toast-and-notice" + suffix, {shortToast, notice});
        // The one-line height, kept to compare with the long message below.
        const double oneLine = shortToast->frame().height();

        PopManager::sharedInstance().showMessage(
            "这是一条比较长的提示消息，它在屏幕的宽度里放不下一行，所以要折成两行来显示才可以", 3, screen->view());
        // The spinner's box is placed once per process, on the first device: phone only.
        if (std::string(device) == "phone") PopManager::sharedInstance().showWaitViewNeedMaskView(true);
        advance(0.6);
        auto longToast = toast(*screen->view());
        ASSERT_TRUE(longToast);
        // Too long for one line of the phone's width; the tablet's holds it.
        if (std::string(device) == "phone") {
            EXPECT_GT(longToast->frame().height(), oneLine);
        }
        std::vector<std::shared_ptr<ui::View>> shown = {longToast};
        if (std::string(device) == "phone") shown.push_back(PopManager::sharedInstance().waitView());
        // The file name says whether the spinner is in the picture.
        write(std::string(device) == "phone" ? "long-toast-and-spinner" + suffix : "long-toast" + suffix, shown);

        // Resets the fixture before the next device is launched.
        TearDown();
    }
}

}  // namespace
