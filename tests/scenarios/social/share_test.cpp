// Sharing through the sheet: the payload's defaults, the routing to the three services and the
// answers that come back from their companion apps, the missing apps and refused sends, the
// sheet's slide, mask and result, and the callback URLs that are refused.
#include <gtest/gtest.h>

#include "Src/Tool/MHandle.h"
#include "foundation/Log.h"
#include "network/PuzzleServerProtocol.h"
#include "services/Companions.h"
#include "services/QQClient.h"
#include "services/WeChatClient.h"
#include "services/WeiboClient.h"
#include "social/QQManager.h"
#include "social/SinaManager.h"
#include "social/WeiXinManager.h"
#include "ui/ImageDecoder.h"
#include "social/ShareView.h"
#include "social/SocialManager.h"
#include "support/AppHarness.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/Device.h"
#include "views/KpSize.h"

namespace {

using services::Companions;
using services::CompanionScript;
using testsupport::AppHarness;

// Same payload as the entry tests, but the link comes from the server protocol's share page for
// puzzle "123".
ShareInfoObj puzzlePayload() {
    ShareInfoObj info;
    info.shareTitle = "Mazzolin";
    info.shareContent = "什么东西越洗越脏？";
    info.shareUrl = PuzzleServerProtocol::sharePageUrl("123");
    info.shareLocalImage = ui::Image::named("logo.png");
    return info;
}

// Options that differ from the defaults only in the device name.
AppHarness::Options on(const std::string& device) {
    AppHarness::Options options;
    options.device = device;
    return options;
}

// The constructor waits for the network so that shares are not refused. results records each
// completion value in the order it arrives.
class ShareTest : public ::testing::Test {
protected:
    explicit ShareTest(const std::string& device = "phone") : app(on(device)) { app.waitForNetwork(); }

    // Opens a sheet through the share entry and lets it slide in; results are counted.
    std::shared_ptr<ShareView> openSheet(ShareInfoObj info = puzzlePayload()) {
        // A null parent puts the sheet on the root navigation. Settling finishes the slide-in
        // before the sheet is returned.
        MHandle::sharedInstance().initShareViewWithShareInfoObj(std::move(info), nullptr,
                                                                [this](bool ok) { results.push_back(ok); });
        app.settle();
        return MHandle::sharedInstance().shareView();
    }
    // Taps the collection cell at index. Going by the cases below, 0 and 1 go to WeChat, 2 to
    // Weibo, 3 to QQ and 4 to Qzone. The tap's result is returned so callers can ASSERT on it.
    bool pick(const std::shared_ptr<ShareView>& sheet, int index) {
        return app.tap(app.cellAt(*sheet->myCollectionView(), index));
    }
    // Sets how the named companion app answers the next request it receives.
    void script(const char* companion, CompanionScript s) { Companions::shared().setScript(companion, s); }
    bool isShown(const std::shared_ptr<ShareView>& sheet) const {
        // The sheet counts as shown when it is attached and its panel's top is above the sheet's
        // bottom. A hidden panel's top equals the sheet's height, as the completion check further
        // down relies on.
        return sheet->superview() && KpSize::top(*sheet->customView()) < KpSize::height(*sheet);
    }

    AppHarness app;
    std::vector<bool> results;
};

class TabletShareTest : public ShareTest {
protected:
    TabletShareTest() : ShareTest("tablet") {}
};

class SmallPhoneShareTest : public ShareTest {
protected:
    SmallPhoneShareTest() : ShareTest("phone4s") {}
};

// On the narrow phone4s screen, all five cells must be on screen, share the first cell's row and
// end within the grid's width.
TEST_F(SmallPhoneShareTest, TheFiveTargetsKeepToOneRowOnANarrowScreen) {
    auto sheet = openSheet();
    auto grid = sheet->myCollectionView();
    const double row = grid->frameForItemAtIndexPath(ui::IndexPath::forItem(0)).y();
    for (int i = 0; i < 5; ++i) {
        auto cell = app.cellAt(*grid, i);
        ASSERT_TRUE(cell && app.isOnScreen(*cell)) << i;
        EXPECT_EQ(grid->frameForItemAtIndexPath(ui::IndexPath::forItem(i)).y(), row) << i;
        EXPECT_LE(grid->frameForItemAtIndexPath(ui::IndexPath::forItem(i)).maxX(), grid->bounds().width()) << i;
    }
    EXPECT_TRUE(app.screenshot(AppHarness::artifactPath("share_sheet_phone4s")));
}

// ---- the sheet ----

TEST_F(ShareTest, TheSheetSlidesInWithFiveTargetsAndTheMaskClosesItOnlyOnceIn) {
    // The sheet is opened directly, without settling, so the slide-in can be caught part way
    // through.
    MHandle::sharedInstance().initShareViewWithShareInfoObj(puzzlePayload(), nullptr, [&](bool ok) { results.push_back(ok); });
    auto sheet = MHandle::sharedInstance().shareView();
    ASSERT_TRUE(sheet);
    app.advance(0.1);
    // During the slide-in a tap on the dimmed area does nothing.
    app.tapAt({20, 20});
    // After the rest of the slide-in, the panel sits flush with the sheet's bottom and the mask
    // has reached kMaskAlpha.
    app.advance(0.25);
    EXPECT_TRUE(isShown(sheet));
    EXPECT_DOUBLE_EQ(sheet->maskView()->alpha(), ShareView::kMaskAlpha);
    EXPECT_DOUBLE_EQ(KpSize::bottom(*sheet->customView()), KpSize::height(*sheet));

    std::vector<std::string> labels;
    for (int i = 0; i < 5; ++i) {
        auto cell = app.cellAt(*sheet->myCollectionView(), i);
        ASSERT_TRUE(cell && app.isOnScreen(*cell)) << i;
        // The label and the icon are found by their tags. The casts rely on those tagged views
        // being a label and an image view.
        labels.push_back(std::dynamic_pointer_cast<ui::Label>(cell->viewWithTag(ShareView::kLabelTag))->text());
        EXPECT_TRUE(std::dynamic_pointer_cast<ui::ImageView>(cell->viewWithTag(ShareView::kImageTag))->image()) << i;
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"微信", "朋友圈", "微博", "QQ", "QQ空间"}));

    // Once the sheet is fully in, a tap on the mask closes it. The mask drops to zero alpha at
    // once, and the sheet is removed only after settling.
    app.tapAt({20, 20});
    EXPECT_DOUBLE_EQ(sheet->maskView()->alpha(), 0.0);
    app.settle();
    EXPECT_FALSE(sheet->superview());
    EXPECT_TRUE(results.empty()) << "closing is no result";

    // The cancel button closes a second sheet the same way, again without a result.
    auto second = openSheet();
    ASSERT_TRUE(app.tap(second->cancelBtn()));
    app.settle();
    EXPECT_FALSE(second->superview());
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(app.screenshot(AppHarness::artifactPath("share_sheet_closed")));
}

TEST_F(ShareTest, AResultHidesTheSheetThenReachesTheCompletion) {
    // The loop runs one success and one user cancel, and the result passed on is true only for
    // code 0.
    for (int code : {0, services::wechat::kErrorUserCancel}) {
        script(services::kWeChatApp, CompanionScript::answer(code));
        std::vector<std::pair<bool, bool>> seen;  // (result, the sheet was already on its way out)
        MHandle::sharedInstance().initShareViewWithShareInfoObj(puzzlePayload(), nullptr, [&](bool ok) {
            auto s = MHandle::sharedInstance().shareView();
            // Records whether, when the completion runs, the panel is already at the hidden
            // position and the mask fully transparent. This shows the hide starts before the
            // caller hears the result.
            seen.emplace_back(ok, KpSize::top(*s->customView()) == KpSize::height(*s) && s->maskView()->alpha() == 0);
        });
        app.settle();
        auto sheet = MHandle::sharedInstance().shareView();
        ASSERT_TRUE(pick(sheet, 0));
        // Draining delivers the companion's scripted answer back to the app.
        app.drain();
        EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{{code == 0, true}})) << code;
        app.settle();
        EXPECT_FALSE(sheet->superview()) << code;
    }
}

// ---- defaults and what each service receives ----

TEST_F(ShareTest, EmptyFieldsGetTheDefaults) {
    // The companion never answers, so only the outgoing request is checked.
    script(services::kWeChatApp, CompanionScript::noAnswer());
    // Index 0 with every field empty and no picture. The link defaults to shareBase, the title to
    // "Mazzolin", the description to that title followed by the link, and the thumbnail to the
    // logo, with scene 0.
    SocialManager::sharedInstance().shareToPlayformWithIndex(0, "", "", "", "", nullptr, {});
    const auto& request = services::wechat::lastRequest();
    ASSERT_TRUE(request);
    const std::string base = PuzzleServerProtocol::shareBase();
    ASSERT_TRUE(request->message.mediaObject);
    EXPECT_EQ(request->message.mediaObject->webpageUrl, base);
    EXPECT_EQ(request->message.title, "Mazzolin");
    EXPECT_EQ(request->message.description, "Mazzolin" + base);
    ASSERT_TRUE(request->message.thumbImage);
    const auto logo = ui::Image::named("logo.png");
    EXPECT_EQ(request->message.thumbImage->pixelWidth(), logo->pixelWidth());
    EXPECT_EQ(request->scene, 0);
    EXPECT_FALSE(request->textOnly);

    // Index 1 is the same service with scene 1, and a link that is given is kept as is.
    SocialManager::sharedInstance().shareToPlayformWithIndex(1, "http://a/b", "T", "M", "", nullptr, {});
    EXPECT_EQ(services::wechat::lastRequest()->scene, 1);
    EXPECT_EQ(services::wechat::lastRequest()->message.mediaObject->webpageUrl, "http://a/b");
}

TEST_F(ShareTest, OnlyQQAndQzoneTakeARemotePictureOfTenCharactersOrMore) {
    script(services::kQQApp, CompanionScript::noAnswer());
    script(services::kWeiboApp, CompanionScript::noAnswer());
    struct Case {
        int index;
        std::string imageUrl;
        bool remote;  // the local picture stays empty and the preview is the URL
    };
    // QQ and Qzone send the picture URL as the preview only when it is at least ten characters
    // long. Otherwise they fall back to local picture data. Weibo ignores the URL either way.
    const Case cases[] = {
        {3, "http://a/b", true},   // 10 characters
        {3, "http://a/", false},   // 9
        {4, "http://a/b", true},
        {4, "", false},
        {2, "http://a/b.png", false},
    };
    for (const auto& c : cases) {
        SocialManager::sharedInstance().shareToPlayformWithIndex(c.index, "http://x/y", "T", "M", c.imageUrl, nullptr, {});
        if (c.index == 2) {
            const auto& sent = services::weibo::lastMessageRequest();
            ASSERT_TRUE(sent && sent->message.imageObject) << c.imageUrl;
            // Called through SocialManager directly, the Weibo text is the title and a line break,
            // without the link that the sheet adds in the next test.
            EXPECT_EQ(sent->message.text, "T\n");
            continue;
        }
        const auto& sent = services::qq::lastRequest();
        ASSERT_TRUE(sent);
        // The same QQ request record serves both targets. This flag is what tells index 4 from
        // index 3.
        EXPECT_EQ(services::qq::lastRequestWasQzone(), c.index == 4);
        EXPECT_EQ(sent->content.previewImageData.empty(), c.remote) << c.index << " " << c.imageUrl;
        EXPECT_EQ(sent->content.previewImageURL, c.remote ? c.imageUrl : "") << c.index << " " << c.imageUrl;
    }
}

TEST_F(ShareTest, TheWeiboTitleCarriesTheLinkAndOtherTargetsTheTitleAsItIs) {
    script(services::kWeiboApp, CompanionScript::noAnswer());
    script(services::kQQApp, CompanionScript::noAnswer());
    ShareInfoObj info = puzzlePayload();
    // Through the sheet, Weibo's text is the title, ">>", the share link and a line break. QQ gets
    // the title and the content unchanged.
    auto sheet = openSheet(info);
    ASSERT_TRUE(pick(sheet, 2));
    EXPECT_EQ(services::weibo::lastMessageRequest()->message.text, "Mazzolin>>" + info.shareUrl + "\n");
    ASSERT_TRUE(pick(sheet, 3));
    EXPECT_EQ(services::qq::lastRequest()->content.title, "Mazzolin");
    EXPECT_EQ(services::qq::lastRequest()->content.description, info.shareContent);

    // shareSinaTitle replaces the title only in the Weibo text.
    info.shareSinaTitle = "求助！";
    sheet = openSheet(info);
    ASSERT_TRUE(pick(sheet, 2));
    EXPECT_EQ(services::weibo::lastMessageRequest()->message.text, "求助！>>" + info.shareUrl + "\n");
    // No companion answers, so no result is recorded for either sheet.
    EXPECT_TRUE(results.empty());
}

// The adapters are called directly. Their arguments are the picture, title, description, picture
// URL, link and completion, in that order.
TEST_F(ShareTest, EachAdapterBuildsItsMessageFromWhatItIsGiven) {
    script(services::kWeChatApp, CompanionScript::noAnswer());
    script(services::kQQApp, CompanionScript::noAnswer());
    script(services::kWeiboApp, CompanionScript::noAnswer());
    auto& social = SocialManager::sharedInstance();
    const auto logo = ui::Image::named("logo.png");

    // WeChat: no link, no web page; no picture, no thumbnail.
    social.weiXinManager()->shareImage(nullptr, "T", "D", "http://pic/1.png", "", {});
    ASSERT_TRUE(services::wechat::lastRequest());
    EXPECT_FALSE(services::wechat::lastRequest()->message.mediaObject);
    // Even with a picture URL given, WeChat gets no thumbnail. Only a local picture produces one.
    EXPECT_FALSE(services::wechat::lastRequest()->message.thumbImage);

    // QQ: the picture wins over the picture URL; with neither there is no preview.
    social.qqManager()->shareImage(logo, "T", "D", "http://pic/1.png", "http://x/y", {});
    EXPECT_FALSE(services::qq::lastRequest()->content.previewImageData.empty());
    EXPECT_EQ(services::qq::lastRequest()->content.previewImageURL, "");
    // With no picture and no picture URL, QQ sends no preview at all, even though a link is given.
    social.qqManager()->shareImage(nullptr, "T", "D", "", "http://x/y", {});
    EXPECT_TRUE(services::qq::lastRequest()->content.previewImageData.empty());
    EXPECT_EQ(services::qq::lastRequest()->content.previewImageURL, "");

    // Weibo: the title and a line break, never the description; a picture only when given.
    social.sinaManager()->shareImage(nullptr, "T", "only the description", "", "http://x/y", {});
    EXPECT_EQ(services::weibo::lastMessageRequest()->message.text, "T\n");
    EXPECT_FALSE(services::weibo::lastMessageRequest()->message.imageObject);
    // The Weibo request does not ask to open the install page when the app is missing.
    EXPECT_FALSE(services::weibo::lastMessageRequest()->shouldOpenWeiboAppInstallPageIfNotInstalled);
    social.sinaManager()->shareImage(logo, "T", "", "", "", {});
    ASSERT_TRUE(services::weibo::lastMessageRequest()->message.imageObject);
    // The image data decodes back to a picture as wide as the logo, so it is sent at its own size.
    auto picture = ui::decodeImage(services::weibo::lastMessageRequest()->message.imageObject->imageData);
    ASSERT_TRUE(picture) << "JPEG data of the picture";
    EXPECT_EQ(picture->pixelWidth(), logo->pixelWidth());
}

TEST_F(ShareTest, IndicesOutsideTheFiveDoNothing) {
    for (int index : {5, -1}) {
        bool called = false;
        // The count of opened URLs is taken before each call, so the check shows this call opened
        // none.
        const auto opened = ui::Application::shared().openedURLs().size();
        // Indices 5 and -1 fall outside the five targets. There is no completion, no URL opened
        // and nothing for any companion.
        SocialManager::sharedInstance().shareToPlayformWithIndex(index, "", "", "", "", nullptr, [&](bool) { called = true; });
        app.settle();
        EXPECT_FALSE(called);
        EXPECT_EQ(ui::Application::shared().openedURLs().size(), opened);
        EXPECT_TRUE(Companions::shared().received().empty());
    }
}

// ---- answers from the companions ----

TEST_F(ShareTest, EachServiceAnswersThroughItsCompanion) {
    struct Case {
        int index;
        const char* companion;
        int failureCode;
        const char* heading;
    };
    // Each target pairs with the companion that serves it, a code that counts as failure there,
    // and the heading that companion shows.
    const Case cases[] = {
        {0, services::kWeChatApp, services::wechat::kErrorSentFail, "发送给朋友"},
        {1, services::kWeChatApp, services::wechat::kErrorUserCancel, "分享到朋友圈"},
        {2, services::kWeiboApp, services::weibo::StatusCode::UserCancel, "分享到微博"},
        {3, services::kQQApp, -4, "发送给好友"},
        {4, services::kQQApp, 1, "分享到QQ空间"},
    };
    for (const auto& c : cases) {
        for (int code : {0, c.failureCode}) {
            script(c.companion, CompanionScript::answer(code));
            auto sheet = openSheet();
            // Results are cleared after opening, so only this pick's single result is counted.
            results.clear();
            ASSERT_TRUE(pick(sheet, c.index));
            app.drain();
            // The heading the companion received shows which of its targets the request was routed
            // to.
            EXPECT_EQ(Companions::shared().received().back().heading, c.heading);
            ASSERT_EQ(results.size(), 1u) << c.index << " " << code;
            EXPECT_EQ(results[0], code == 0) << c.index << " " << code;
        }
    }
}

TEST_F(TabletShareTest, TheTabletCompanionsAnswerWithTheirOwnBundleIds) {
    // On the tablet, QQ and Weibo answer from different bundle ids than on the phone, and their
    // answers must still be accepted.
    EXPECT_EQ(Companions::bundleId(services::kQQApp), "com.tencent.mipadqq");
    EXPECT_EQ(Companions::bundleId(services::kWeiboApp), "com.sina.weibohd");
    openSheet();
    EXPECT_TRUE(app.screenshot(AppHarness::artifactPath("share_sheet_tablet")));
    for (int index : {2, 3}) {
        script(index == 2 ? services::kWeiboApp : services::kQQApp, CompanionScript::answer(0));
        auto sheet = openSheet();
        results.clear();
        ASSERT_TRUE(pick(sheet, index));
        app.drain();
        EXPECT_EQ(results, std::vector<bool>{true}) << index;
    }
}

TEST_F(ShareTest, ACallbackIsTakenOnceFromItsOwnCompanionAndRefusedFromAnyoneElse) {
    // noAnswer(0) holds back a success callback so the test can deliver it itself, once and from
    // chosen senders.
    script(services::kWeChatApp, CompanionScript::noAnswer(0));
    auto sheet = openSheet();
    ASSERT_TRUE(pick(sheet, 0));
    ASSERT_EQ(Companions::shared().withheldCallbacks().size(), 1u);
    const std::string url = Companions::shared().withheldCallbacks()[0];
    auto& application = ui::Application::shared();

    // The senders cover an unrelated app, an empty sender, the other two companions, and the right
    // id written in another letter case. Each must be refused.
    for (const char* sender : {"com.example.other", "", "com.tencent.mqq", "com.sina.weibo", "com.tencent.XIN"})
        EXPECT_FALSE(application.handleOpenURL(url, sender)) << sender;
    // The same companion with a forged or altered answer.
    const std::string forged[] = {
        "wx3f9b02c7e1a84d65://sendresp?serial=0123&errCode=0",
        url + "&extra=1",
        url.substr(0, url.find("errCode=")) + "errCode=zero",
        "wx0000000000000000://" + url.substr(url.find("://") + 3),
    };
    // The forged URLs are one built by hand, the real one with an extra parameter, the real one
    // with a non-numeric error code, and the real one with its scheme replaced. Each is refused
    // even from the right sender.
    for (const auto& u : forged) EXPECT_FALSE(application.handleOpenURL(u, "com.tencent.xin")) << u;
    app.settle();
    EXPECT_TRUE(results.empty());
    // None of the refused URLs produced a result or closed the sheet.
    EXPECT_TRUE(isShown(sheet));

    EXPECT_TRUE(application.handleOpenURL(url, "com.tencent.xin"));
    EXPECT_EQ(results, std::vector<bool>{true});
    // The genuine URL is taken once. Delivering it again is refused and adds no second result.
    EXPECT_FALSE(application.handleOpenURL(url, "com.tencent.xin")) << "a replay";
    EXPECT_EQ(results.size(), 1u);
}

TEST_F(ShareTest, AMissingAppShowsItsToastAndTheSheetStaysForAnotherPick) {
    struct Case {
        int index;
        const char* companion;
        const char* toast;
    };
    const Case cases[] = {{0, services::kWeChatApp, "你还没安装微信哟！"},
                          {1, services::kWeChatApp, "你还没安装微信哟！"},
                          {2, services::kWeiboApp, "你还没安装新浪微博哟！"},
                          {3, services::kQQApp, "你还没安装QQ哟！"},
                          {4, services::kQQApp, "你还没安装QQ哟！"}};
    // All three companions are marked as not installed before the sheet opens.
    for (const auto& c : cases) ui::Device::current().setAppInstalled(c.companion, false);
    auto sheet = openSheet();
    for (const auto& c : cases) {
        ASSERT_TRUE(pick(sheet, c.index));
        // Each pick shows that app's toast instead of opening it, and the same sheet stays for the
        // next pick.
        EXPECT_EQ(app.toastMessage(), c.toast) << c.index;
    }
    app.advance(5);
    EXPECT_TRUE(isShown(sheet));
    EXPECT_TRUE(results.empty());
    // A missing app is never sent a request.
    EXPECT_TRUE(Companions::shared().received().empty());

    // The sheet that refused earlier still works once QQ is installed.
    ui::Device::current().setAppInstalled(services::kQQApp, true);
    script(services::kQQApp, CompanionScript::answer(0));
    ASSERT_TRUE(pick(sheet, 3));
    app.drain();
    EXPECT_EQ(results, std::vector<bool>{true});
}

TEST_F(ShareTest, ARefusedQQSendShowsItsAlertAndNoResult) {
    struct Case {
        int code;
        const char* message;  // nullptr: no alert
    };
    const Case cases[] = {{-1, "发送失败"},
                          {1, "未安装手Q"},
                          {2, "API接口不支持"},
                          {3, "发送参数错误"},
                          {4, "发送参数错误"},
                          {5, "发送参数错误"},
                          {6, "App未注册"},
                          {10000, "空间分享不支持纯文本分享，请使用图文分享"},
                          {10001, "空间分享不支持纯图片分享，请使用图文分享"},
                          {7, nullptr}};
    // Each forced code makes QQ refuse the send. The alert has the title "Error" and one button,
    // and code 7 shows none.
    auto sheet = openSheet();
    for (const auto& c : cases) {
        services::qq::setForcedSendCode(c.code);
        ASSERT_TRUE(pick(sheet, 3));
        app.drain();
        const auto alerts = ui::AlertView::visibleAlerts();
        if (!c.message) {
            EXPECT_TRUE(alerts.empty()) << c.code;
            continue;
        }
        ASSERT_EQ(alerts.size(), 1u) << c.code;
        EXPECT_EQ(alerts[0]->title(), "Error");
        EXPECT_EQ(alerts[0]->message(), c.message);
        EXPECT_EQ(alerts[0]->numberOfButtons(), 1);
        // Dismissing the alert keeps the next case's count at exactly one.
        EXPECT_TRUE(app.pressAlertButton("取消"));
    }
    // The forced code is cleared so later tests reach the companion again.
    services::qq::setForcedSendCode(std::nullopt);
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(isShown(sheet));
    // A refused send never reaches the companion, produces no result and leaves the sheet open.
    EXPECT_TRUE(Companions::shared().received().empty());
}

TEST_F(ShareTest, ALateAnswerReachesOnlyTheShareThatSentItsRequest) {
    // A first sheet (say the analysis screen's, which pays nothing) shares and its answer is
    // late: a second sheet (the game screen's) shares to the same app before it comes. Each
    // answer reaches the sheet whose request it answers, in either order, and nothing else.
    struct Case {
        int index;
        const char* companion;
        const char* bundleId;
        int failureCode;
    };
    const Case cases[] = {{0, services::kWeChatApp, "com.tencent.xin", services::wechat::kErrorUserCancel},
                          {1, services::kWeChatApp, "com.tencent.xin", services::wechat::kErrorUserCancel},
                          {2, services::kWeiboApp, "com.sina.weibo", services::weibo::StatusCode::UserCancel},
                          {3, services::kQQApp, "com.tencent.mqq", -4},
                          {4, services::kQQApp, "com.tencent.mqq", -4}};
    for (const auto& c : cases) {
        for (bool firstAnswersFirst : {true, false}) {
            const std::string label = std::to_string(c.index) + (firstAnswersFirst ? " first" : " second") + " answers first";
            std::vector<std::string> calls;
            // Scripts the companion to hold back the given answer, opens a sheet whose completion
            // tags each result with name, then picks the case's target.
            auto share = [&](const char* name, int answer) {
                script(c.companion, CompanionScript::noAnswer(answer));
                MHandle::sharedInstance().initShareViewWithShareInfoObj(
                    puzzlePayload(), nullptr, [&calls, name](bool ok) { calls.push_back(name + std::string(ok ? ":yes" : ":no")); });
                app.settle();
                auto sheet = MHandle::sharedInstance().shareView();
                EXPECT_TRUE(pick(sheet, c.index)) << label;
                return sheet;
            };
            // The held-back callbacks build up across iterations, so this share's two URLs are
            // found after the earlier count.
            const std::size_t before = Companions::shared().withheldCallbacks().size();
            // The first share holds back success and the second holds back the failure code, so
            // each answer shows which sheet it reached.
            auto first = share("first", 0);
            auto second = share("second", c.failureCode);
            const auto urls = Companions::shared().withheldCallbacks();
            ASSERT_EQ(urls.size(), before + 2) << label;
            const std::string& firstUrl = urls[before];
            const std::string& secondUrl = urls[before + 1];

            auto& application = ui::Application::shared();
            if (firstAnswersFirst) {
                EXPECT_TRUE(application.handleOpenURL(firstUrl, c.bundleId)) << label;
                EXPECT_EQ(calls, std::vector<std::string>{"first:yes"}) << label;
                app.settle();
                // The first answer has closed only the first sheet. The second sheet stays open
                // until its own answer.
                EXPECT_TRUE(isShown(second)) << label << ": not the second sheet's answer";
                EXPECT_TRUE(application.handleOpenURL(secondUrl, c.bundleId)) << label;
                EXPECT_EQ(calls, (std::vector<std::string>{"first:yes", "second:no"})) << label;
            } else {
                EXPECT_TRUE(application.handleOpenURL(secondUrl, c.bundleId)) << label;
                EXPECT_TRUE(application.handleOpenURL(firstUrl, c.bundleId)) << label;
                EXPECT_EQ(calls, (std::vector<std::string>{"second:no", "first:yes"})) << label;
            }
            // A delivered callback cannot be used again in either order.
            EXPECT_FALSE(application.handleOpenURL(firstUrl, c.bundleId)) << label << ": a replay";
            app.settle();
            EXPECT_FALSE(second->superview()) << label;
            EXPECT_EQ(calls.size(), 2u) << label;
        }
    }
}

TEST_F(ShareTest, AnAnswerAfterTheSheetWasClosedStillReachesTheCaller) {
    script(services::kWeChatApp, CompanionScript::noAnswer(0));
    auto sheet = openSheet();
    ASSERT_TRUE(pick(sheet, 0));
    // Closing the sheet after the pick does not drop the pending request. The held-back answer
    // still reaches the completion.
    ASSERT_TRUE(app.tap(sheet->cancelBtn()));
    app.settle();
    ASSERT_FALSE(sheet->superview());
    EXPECT_TRUE(ui::Application::shared().handleOpenURL(Companions::shared().withheldCallbacks()[0], "com.tencent.xin"));
    app.settle();
    EXPECT_EQ(results, std::vector<bool>{true});
}

TEST_F(ShareTest, TheCompanionSheetShowsTheMessageAndItsButtonsAnswer) {
    auto sheet = openSheet();
    ASSERT_TRUE(pick(sheet, 1));
    auto companion = Companions::shared().sheet();
    ASSERT_TRUE(companion);
    // The companion's sheet shows its heading, the payload's title, its content and its link.
    for (const char* text : {"微信 · 分享到朋友圈", "Mazzolin", "什么东西越洗越脏？"})
        EXPECT_TRUE(app.labelWithText(text, companion.get())) << text;
    EXPECT_TRUE(app.labelWithText(puzzlePayload().shareUrl, companion.get()));
    EXPECT_TRUE(app.screenshot(AppHarness::artifactPath("share_companion_wechat")));
    // Pressing 发送 answers success, removes the companion's sheet and gives a true result.
    ASSERT_TRUE(app.pressButton("发送"));
    app.drain();
    EXPECT_FALSE(companion->superview());
    EXPECT_EQ(results, std::vector<bool>{true});

    sheet = openSheet();
    ASSERT_TRUE(pick(sheet, 4));
    // Pressing 取消 on the Qzone share answers with a failure, added as false after the earlier
    // success.
    ASSERT_TRUE(app.pressButton("取消"));
    app.drain();
    EXPECT_EQ(results, (std::vector<bool>{true, false}));
}

}  // namespace
