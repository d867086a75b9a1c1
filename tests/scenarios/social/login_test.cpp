// The social login with QQ and Weibo and the text message: what each login stores and reports,
// the failures, the Weibo profile from the open API's stand-in, the saved QQ login at set-up,
// and the message composer.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "data/UserDataBasic.h"
#include "foundation/Config.h"
#include "foundation/Log.h"
#include "services/Companions.h"
#include "services/MessageComposer.h"
#include "services/QQClient.h"
#include "services/WeiboClient.h"
#include "social/QQManager.h"
#include "social/SinaManager.h"
#include "social/SocialManager.h"
#include "social/SocialSettings.h"
#include "support/AppHarness.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/Device.h"

namespace {

using foundation::Value;
using services::Companions;
using services::CompanionScript;
using testsupport::AppHarness;

// One login callback's arguments, kept for checks; `user` is null on each failure the tests below
// expect, and `error` is empty on the QQ success.
struct Report {
    bool success = false;
    std::shared_ptr<PlatformUserMoidel> user;
    std::string error;
};

// Each test gets a launched app whose network is up before the body runs; the harness is built in
// the initializer list, then waitForNetwork runs in the constructor body.
class LoginTest : public ::testing::Test {
protected:
    LoginTest() : app() { app.waitForNetwork(); }

    // Logs in with the companion answering `code` and waits for the report (or for nothing).
    std::optional<Report> login(int index, const char* companion, int code, double waitSeconds = 5) {
        // The script is set before the call so the companion's answer carries `code`; when the
        // callback never runs within `waitSeconds`, the optional stays empty, which is how tests
        // tell "no report" from a failed one.
        Companions::shared().setScript(companion, CompanionScript::answer(code));
        std::optional<Report> report;
        SocialManager::sharedInstance().loginWithIndex(
            index, [&](bool ok, std::shared_ptr<PlatformUserMoidel> user, const std::string& error) {
                report = Report{ok, std::move(user), error};
            });
        // The wait's result is not checked here; a timeout just leaves `report` empty, and drain
        // then lets queued main-queue work finish so stored defaults can be read.
        app.pumpUntil([&] { return report.has_value(); }, waitSeconds);
        app.drain();
        return report;
    }
    // Replaces the server's data with the small puzzle set plus `body` filed under the Weibo
    // account's user id, so the next profile request returns that exact text, whether or not it is
    // JSON.
    void serveWeiboProfile(const std::string& body) {
        auto data = testsupport::smallPuzzleData();
        data.weiboProfiles[Companions::shared().account(services::kWeiboApp).userId] = body;
        app.server().replaceData(std::move(data));
    }

    AppHarness app;
};

// Indices 0 and 3 are neither QQ nor Weibo: no report comes within 0.2 s and no companion receives
// anything.
TEST_F(LoginTest, IndicesOtherThanQQAndWeiboDoNothing) {
    for (int index : {0, 3}) {
        EXPECT_FALSE(login(index, services::kQQApp, 0, 0.2)) << index;
        EXPECT_TRUE(Companions::shared().received().empty());
    }
}

TEST_F(LoginTest, QQLoginStoresTheLoginAndReportsTheUserWithoutLoggingTheToken) {
    // The capture starts before the login so every line logged during it is checked below for the
    // token.
    foundation::LogCapture log;
    const auto& account = Companions::shared().account(services::kQQApp);
    const auto report = login(LoginTarget::QQ, services::kQQApp, 0);
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->success);
    EXPECT_EQ(report->error, "");
    ASSERT_TRUE(report->user);
    EXPECT_EQ(report->user->platform, "QQ");
    EXPECT_EQ(report->user->userId, account.userId);
    EXPECT_EQ(report->user->nickname, "答题小能手");
    EXPECT_EQ(report->user->gender, "女") << "as QQ sends it";
    EXPECT_EQ(report->user->avatar, "http://127.0.0.1/avatar/qq_40.png");
    EXPECT_EQ(report->user->orginalData, account.profile);

    // The token and open id are stored as the companion's account sent them, and the expiry as a
    // date value.
    EXPECT_EQ(app.defaultsValue(UDKey::QQAccessToken), Value(account.accessToken));
    EXPECT_EQ(app.defaultsValue(UDKey::QQOpenId), Value(account.userId));
    EXPECT_TRUE(app.defaultsValue(UDKey::QQExpirationDate).isDate());
    for (const auto& line : log.lines()) EXPECT_EQ(line.find(account.accessToken), std::string::npos) << line;

    // The list handed to QQ has 50 entries with repeats (upload_pic three times, delete_pic twice)
    // and must match QQManager::loginPermissions() exactly, order and duplicates included.
    const auto permissions = services::qq::lastPermissions();
    ASSERT_EQ(permissions.size(), 50u);
    EXPECT_EQ(permissions.front(), "get_user_info");
    EXPECT_EQ(permissions.back(), "query_all_record");
    EXPECT_EQ(std::count(permissions.begin(), permissions.end(), "upload_pic"), 3);
    EXPECT_EQ(std::count(permissions.begin(), permissions.end(), "delete_pic"), 2);
    EXPECT_EQ(permissions, QQManager::loginPermissions());
}

// Both logins run with no block; waiting for SinaScreenName and then finding all seven QQ and Sina
// keys shows that both flows store their values without a callback to call.
TEST_F(LoginTest, ALoginWithoutABlockRunsToItsEnd) {
    Companions::shared().setScript(services::kQQApp, CompanionScript::answer(0));
    Companions::shared().setScript(services::kWeiboApp, CompanionScript::answer(0));
    SocialManager::sharedInstance().loginWithIndex(LoginTarget::QQ, nullptr);
    SocialManager::sharedInstance().loginWithIndex(LoginTarget::Sina, nullptr);
    EXPECT_TRUE(app.pumpUntil([&] { return app.hasDefaultsValue(UDKey::SinaScreenName); }));
    for (const char* key : {UDKey::QQAccessToken, UDKey::QQOpenId, UDKey::QQExpirationDate, UDKey::SinaUid,
                            UDKey::SinaAccessToken, UDKey::SinaExpiresIn, UDKey::SinaRemindIn})
        EXPECT_TRUE(app.hasDefaultsValue(key)) << key;
}

TEST_F(LoginTest, QQFailuresReportLoginFailed) {
    for (int code : {services::qq::LoginCode::Failed, services::qq::LoginCode::Cancelled,
                     services::qq::LoginCode::NoNetwork}) {
        // Each of the three failing codes gives one report with no user and the QQ login error,
        // and no token is stored.
        const auto report = login(LoginTarget::QQ, services::kQQApp, code);
        ASSERT_TRUE(report) << code;
        EXPECT_FALSE(report->success);
        EXPECT_FALSE(report->user);
        EXPECT_EQ(report->error, "登录失败");
        EXPECT_FALSE(app.hasDefaultsValue(UDKey::QQAccessToken));
    }
    // The login goes through, the user info does not.
    Companions::shared().account(services::kQQApp).profile["ret"] = 100030;
    // With a non-zero "ret" in the QQ profile, the authorisation still succeeds and its token is
    // stored, but the report is a failure because the user info did not arrive.
    const auto report = login(LoginTarget::QQ, services::kQQApp, 0);
    ASSERT_TRUE(report);
    EXPECT_FALSE(report->success);
    EXPECT_EQ(report->error, "登录失败");
    EXPECT_TRUE(app.hasDefaultsValue(UDKey::QQAccessToken));
}

// A missing QQ app only shows a toast, and an account with expiresIn 0 only shows the
// expired-authorisation alert; neither calls the block within 0.2 s.
TEST_F(LoginTest, QQMissingOrAnExpiredTokenShowNoticesAndNoReport) {
    ui::Device::current().setAppInstalled(services::kQQApp, false);
    EXPECT_FALSE(login(LoginTarget::QQ, services::kQQApp, 0, 0.2));
    EXPECT_EQ(app.toastMessage(), "你还没安装QQ哟！");
    ui::Device::current().setAppInstalled(services::kQQApp, true);

    Companions::shared().account(services::kQQApp).expiresIn = 0;
    EXPECT_FALSE(login(LoginTarget::QQ, services::kQQApp, 0, 0.2));
    const auto alerts = ui::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "获取QQ个人信息失败");
    EXPECT_EQ(alerts[0]->message(), "可能授权已过期，请重新获取");
    // The alert is dismissed so no alert is left on screen after the test.
    EXPECT_TRUE(app.pressAlertButton("确定"));
}

// After a login the QQ manager is in its OAuth-request state; a following share clears that state
// and gets exactly one true result, so its answer is not taken for a login answer.
TEST_F(LoginTest, AQQShareRightAfterALoginGetsItsAnswer) {
    ASSERT_TRUE(login(LoginTarget::QQ, services::kQQApp, 0));
    EXPECT_TRUE(SocialManager::sharedInstance().qqManager()->isOauthRequest());
    Companions::shared().setScript(services::kQQApp, CompanionScript::answer(0));
    std::vector<bool> results;
    // Index 3 with empty texts and no parent; only the result block is checked.
    SocialManager::sharedInstance().shareToPlayformWithIndex(3, "", "", "", "", nullptr, [&](bool ok) { results.push_back(ok); });
    app.drain();
    EXPECT_FALSE(SocialManager::sharedInstance().qqManager()->isOauthRequest());
    EXPECT_EQ(results, std::vector<bool>{true});
}

// Both requests run under noAnswer so their callback URLs are withheld, then are handed in by hand
// in either order.
TEST_F(LoginTest, AQQShareAndAQQLoginWaitingTogetherEachGetTheirOwnAnswer) {
    // Whichever was asked last, each answer reaches its own requester.
    for (bool loginFirst : {true, false}) {
        const std::string label = loginFirst ? "login, then share" : "share, then login";
        Companions::shared().setScript(services::kQQApp, CompanionScript::noAnswer(0));
        std::vector<bool> shares;
        std::vector<Report> logins;
        auto login = [&] {
            SocialManager::sharedInstance().loginWithIndex(
                LoginTarget::QQ, [&](bool ok, std::shared_ptr<PlatformUserMoidel> user, const std::string& error) {
                    logins.push_back(Report{ok, std::move(user), error});
                });
        };
        auto share = [&] {
            SocialManager::sharedInstance().shareToPlayformWithIndex(3, "", "", "", "", nullptr,
                                                                     [&](bool ok) { shares.push_back(ok); });
        };
        // Companions is shared across tests, so only the URLs withheld after `before` belong to
        // this round; they are indexed in the order the two calls were made.
        const std::size_t before = Companions::shared().withheldCallbacks().size();
        if (loginFirst) {
            login();
            share();
        } else {
            share();
            login();
        }
        const auto urls = Companions::shared().withheldCallbacks();
        ASSERT_EQ(urls.size(), before + 2) << label;
        const std::string loginUrl = urls[before + (loginFirst ? 0 : 1)];
        const std::string shareUrl = urls[before + (loginFirst ? 1 : 0)];

        // The answer of the request asked first comes first, then the other's.
        for (const std::string& url : loginFirst ? std::vector{loginUrl, shareUrl} : std::vector{shareUrl, loginUrl})
            EXPECT_TRUE(ui::Application::shared().handleOpenURL(url, "com.tencent.mqq")) << label;
        app.pumpUntil([&] { return !logins.empty(); });
        app.drain();
        // Exactly one share result and one login report, each with its own outcome, show neither
        // answer reached the other requester.
        EXPECT_EQ(shares, std::vector<bool>{true}) << label;
        ASSERT_EQ(logins.size(), 1u) << label;
        EXPECT_TRUE(logins[0].success) << label;
        EXPECT_EQ(logins[0].user ? logins[0].user->platform : "", "QQ") << label;
        // Handing the same URLs in again returns false each time, so an answer is consumed once
        // and a replay reaches nobody.
        for (const auto& url : {loginUrl, shareUrl})
            EXPECT_FALSE(ui::Application::shared().handleOpenURL(url, "com.tencent.mqq")) << label << ": a replay";
    }
}

// Two QQ logins waiting together: each block hears its own login's answer, once, whichever
// answer comes first.
TEST_F(LoginTest, TwoQQLoginsWaitingTogetherEachGetTheirOwnAnswerOnce) {
    std::vector<Report> first, second;
    // Each login sets its own script first, so the first withheld URL carries Success and the
    // second Cancelled.
    auto loginInto = [&](std::vector<Report>& reports, int code) {
        Companions::shared().setScript(services::kQQApp, CompanionScript::noAnswer(code));
        SocialManager::sharedInstance().loginWithIndex(
            LoginTarget::QQ, [&reports](bool ok, std::shared_ptr<PlatformUserMoidel> user, const std::string& error) {
                reports.push_back(Report{ok, std::move(user), error});
            });
    };
    // Only the two URLs withheld after this count belong to this test.
    const std::size_t before = Companions::shared().withheldCallbacks().size();
    loginInto(first, services::qq::LoginCode::Success);
    loginInto(second, services::qq::LoginCode::Cancelled);
    const auto urls = Companions::shared().withheldCallbacks();
    ASSERT_EQ(urls.size(), before + 2);
    // The second login's answer is handed in first, so a report matched by arrival order would
    // give the first block the cancel.
    for (const auto& url : {urls[before + 1], urls[before]})
        EXPECT_TRUE(ui::Application::shared().handleOpenURL(url, "com.tencent.mqq"));
    app.pumpUntil([&] { return !first.empty(); });
    app.drain();
    // Each vector holds one report: the first block sees the success with a QQ user, the second
    // the cancel as the login error.
    ASSERT_EQ(first.size(), 1u);
    EXPECT_TRUE(first[0].success);
    EXPECT_EQ(first[0].user ? first[0].user->platform : "", "QQ");
    ASSERT_EQ(second.size(), 1u);
    EXPECT_FALSE(second[0].success);
    EXPECT_EQ(second[0].error, "登录失败");
}

// The defaults hold a saved token and expiry but no open id before launch; at set-up the QQ OAuth
// object carries that token and date, and the open id as an empty string.
TEST(LoginSetUp, TheSavedQQLoginIsHandedBackAtSetUp) {
    AppHarness app(AppHarness::notLaunched());
    const foundation::Date expiry{2000000000};
    app.setDefaultsValue(UDKey::QQAccessToken, "SAVEDTOKEN");
    app.setDefaultsValue(UDKey::QQExpirationDate, Value(expiry));
    app.launch();
    const auto& oauth = SocialManager::sharedInstance().qqManager()->qqOauthObj();
    EXPECT_EQ(oauth->accessToken(), "SAVEDTOKEN");
    EXPECT_EQ(oauth->expirationDate(), std::optional<foundation::Date>(expiry));
    EXPECT_EQ(oauth->openId(), "") << "a missing open id goes over as nothing";
}

// Four rounds, one per gender case: "m" and "w" map to the two gender words, while "n" and a
// missing field both give an empty gender.
TEST_F(LoginTest, WeiboLoginStoresItsValuesAndMapsTheGender) {
    foundation::LogCapture log;
    const auto& account = Companions::shared().account(services::kWeiboApp);
    struct Case {
        const char* gender;  // nullptr: no gender in the profile
        const char* mapped;
    };
    const Case cases[] = {{"m", "男"}, {"w", "女"}, {"n", ""}, {nullptr, ""}};
    for (const auto& c : cases) {
        // The profile is rebuilt each round, so the gender key is absent only in the nullptr case.
        nlohmann::json profile = {{"idstr", account.userId}, {"name", "小博"}, {"screen_name", "小博的屏幕名"},
                                  {"profile_image_url", "http://127.0.0.1/p.png"}};
        if (c.gender) profile["gender"] = c.gender;
        serveWeiboProfile(profile.dump());
        const auto report = login(LoginTarget::Sina, services::kWeiboApp, 0);
        ASSERT_TRUE(report);
        EXPECT_TRUE(report->success);
        ASSERT_TRUE(report->user);
        EXPECT_EQ(report->user->gender, c.mapped) << (c.gender ? c.gender : "none");
        EXPECT_EQ(report->user->platform, "sina");
        EXPECT_EQ(report->user->userId, account.userId);
        EXPECT_EQ(report->user->nickname, "小博");
        EXPECT_EQ(report->user->avatar, "http://127.0.0.1/p.png");
        // The raw profile is kept in orginalData, so fields the user has no member for, such as
        // screen_name, stay readable.
        EXPECT_EQ(report->user->orginalData.at("screen_name"), Value("小博的屏幕名"));
    }
    // The stored Sina values checked here are those of the last of the four logins.
    EXPECT_EQ(app.defaultsValue(UDKey::SinaUid), Value(account.userId));
    EXPECT_EQ(app.defaultsValue(UDKey::SinaAccessToken), Value(account.accessToken));
    EXPECT_EQ(app.defaultsValue(UDKey::SinaExpiresIn).integerValue(), static_cast<std::int64_t>(account.expiresIn));
    EXPECT_EQ(app.defaultsValue(UDKey::SinaRemindIn).integerValue(), static_cast<std::int64_t>(account.remindIn));
    EXPECT_EQ(app.defaultsValue(UDKey::SinaScreenName), Value("小博的屏幕名"));
    // Neither the token nor the profile request's path may appear in any captured line.
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.find(account.accessToken), std::string::npos) << line;
        EXPECT_EQ(line.find("users/show"), std::string::npos) << line;
    }
    // The profile request carried the user id and the token, as the open API wants them.
    const auto requests = app.server().requests();
    // rfind at position 0 is a prefix test: this finds the first request whose target starts with
    // the profile path.
    const auto show = std::find_if(requests.begin(), requests.end(),
                                   [](const auto& r) { return r.target.rfind("/2/users/show.json?", 0) == 0; });
    ASSERT_NE(show, requests.end());
    EXPECT_NE(show->target.find("uid=" + account.userId), std::string::npos);
    EXPECT_NE(show->target.find("count=50"), std::string::npos);
}

// A body that is not JSON still counts as a success with a user holding only the platform; JSON
// that parses but is no object (array, number, null, string) is a failed login with no user.
TEST_F(LoginTest, WeiboProfilesThatAreNoObject) {
    serveWeiboProfile("<html>维护中</html>");
    auto report = login(LoginTarget::Sina, services::kWeiboApp, 0);
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->success) << "not JSON: a user with the platform only";
    ASSERT_TRUE(report->user);
    EXPECT_EQ(report->user->platform, "sina");
    EXPECT_EQ(report->user->userId, "");
    EXPECT_TRUE(report->user->orginalData.empty());

    for (const char* body : {"[1, 2]", "5", "null", "\"text\""}) {
        serveWeiboProfile(body);
        report = login(LoginTarget::Sina, services::kWeiboApp, 0);
        ASSERT_TRUE(report) << body;
        EXPECT_FALSE(report->success) << body;
        EXPECT_FALSE(report->user);
        EXPECT_EQ(report->error, "登录失败");
    }
    // The body is 100,000 opening brackets followed by as many closing ones; the expected outcome
    // matches the HTML body above, not the array case.
    serveWeiboProfile(std::string(100000, '[') + std::string(100000, ']'));
    report = login(LoginTarget::Sina, services::kWeiboApp, 0);
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->success) << "too deep to be a profile: as if not JSON";
}

// Two ways the profile fails after the authorisation was stored: a body larger than
// kMaxProfileBytes and a refused connection; each must give exactly one failed report.
TEST_F(LoginTest, AProfileThatCannotBeReceivedIsAFailedLoginReportedOnce) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"over the cap",
         [&] {
             // The name alone is kMaxProfileBytes characters, so the serialized body, with its
             // braces, key and quotes, is longer than the cap.
             serveWeiboProfile(nlohmann::json{{"name", std::string(SinaManager::kMaxProfileBytes, 'x')}}.dump());
         }},
        // Nothing listens on the discard port: the connection is refused.
        {"refused",
         [] { foundation::Config::shared().setOverride(SocialSettings::kSinaApiBaseSetting, "http://127.0.0.1:9"); }},
    };
    for (const auto& c : cases) {
        // The arrangements are not undone, so the second case still serves the oversized profile;
        // with the base setting overridden, that server is not reached.
        c.arrange();
        int reports = 0;
        Companions::shared().setScript(services::kWeiboApp, CompanionScript::answer(0));
        std::optional<Report> report;
        SocialManager::sharedInstance().loginWithIndex(
            LoginTarget::Sina, [&](bool ok, std::shared_ptr<PlatformUserMoidel> user, const std::string& error) {
                ++reports;
                report = Report{ok, std::move(user), error};
            });
        EXPECT_TRUE(app.pumpUntil([&] { return report.has_value(); }, 10)) << c.name;
        // Another half second after the first report gives a second report time to arrive, so a
        // count of one shows none follows.
        app.advance(0.5);
        EXPECT_EQ(reports, 1) << c.name;
        ASSERT_TRUE(report) << c.name;
        EXPECT_FALSE(report->success) << c.name;
        EXPECT_FALSE(report->user) << c.name;
        EXPECT_EQ(report->error, "登录失败") << c.name;
        // The Sina token is stored before the profile is fetched, while the screen name, which
        // comes from the profile, stays absent.
        EXPECT_TRUE(app.hasDefaultsValue(UDKey::SinaAccessToken)) << c.name << ": the authorisation was stored before";
        EXPECT_FALSE(app.hasDefaultsValue(UDKey::SinaScreenName)) << c.name;
    }
}

TEST_F(LoginTest, AWeiboAnswerThatFailsOrCarriesNoTokenIsNoLogin) {
    // As the companion sends them: a success without a token, a cancel.
    for (int code : {0, services::weibo::StatusCode::UserCancel}) {
        // For code 0 the token is emptied, giving a success answer without a token; for the cancel
        // a non-empty token is set.
        Companions::shared().account(services::kWeiboApp).accessToken = code == 0 ? "" : "unused";
        const auto report = login(LoginTarget::Sina, services::kWeiboApp, code);
        ASSERT_TRUE(report) << code;
        EXPECT_FALSE(report->success);
        EXPECT_FALSE(report->user);
        EXPECT_EQ(report->error, "新浪微博授权失败");
        EXPECT_FALSE(app.hasDefaultsValue(UDKey::SinaAccessToken));
    }
    // A failure that carries a token and everything else a success carries.
    Companions::shared().reset();
    // Each round rewrites a withheld success URL to a failing status code, 7 included, while
    // keeping its token and other fields; the answer must still be refused and nothing stored.
    for (int code : {services::weibo::StatusCode::UserCancel, services::weibo::StatusCode::SentFail,
                     services::weibo::StatusCode::AuthDeny, 7}) {
        Companions::shared().setScript(services::kWeiboApp, CompanionScript::noAnswer(0));
        std::optional<Report> report;
        SocialManager::sharedInstance().loginWithIndex(
            LoginTarget::Sina, [&](bool ok, std::shared_ptr<PlatformUserMoidel> user, const std::string& error) {
                report = Report{ok, std::move(user), error};
            });
        // back() is this round's URL, the last one withheld.
        const std::string answer = Companions::shared().withheldCallbacks().back();
        const auto status = answer.find("statusCode=0");
        ASSERT_NE(status, std::string::npos);
        ASSERT_NE(answer.find("access_token="), std::string::npos);
        // Rebuilds the URL from the text before "statusCode=0", the new code, and the text after
        // those 12 characters; for code 7 the URL reads "statusCode=7" where it read
        // "statusCode=0".
        const std::string failed = answer.substr(0, status) + "statusCode=" + std::to_string(code) +
                                   answer.substr(status + std::string("statusCode=0").size());
        // handleOpenURL accepts the URL, so the refusal comes from the status code and not from an
        // unrecognised answer.
        EXPECT_TRUE(ui::Application::shared().handleOpenURL(failed, "com.sina.weibo")) << code;
        app.drain();
        ASSERT_TRUE(report) << code;
        EXPECT_FALSE(report->success) << code;
        EXPECT_FALSE(report->user) << code;
        EXPECT_EQ(report->error, "新浪微博授权失败") << code;
        for (const char* key : {UDKey::SinaUid, UDKey::SinaAccessToken, UDKey::SinaExpiresIn, UDKey::SinaRemindIn})
            EXPECT_FALSE(app.hasDefaultsValue(key)) << code << " " << key;
    }
    // No refused answer led to a profile request.
    EXPECT_EQ(app.server().requestCount(puzzleserver::Endpoint::WeiboUserShow), 0u);
}

// Two rounds: with a recipient the composer lists it and is sent, with an empty one it lists
// nobody and is cancelled; the title argument never appears on screen.
TEST_F(LoginTest, TheTextMessageComposerOpensWithOrWithoutARecipientAndCloses) {
    auto& social = SocialManager::sharedInstance();
    for (const std::string recipient : {"13800138000", ""}) {
        social.showMessageView(recipient, "未用的标题", "这道题你会吗？");
        app.settle();
        auto composer = social.smsMessageController();
        ASSERT_TRUE(composer);
        EXPECT_EQ(app.visibleController(), composer);
        EXPECT_EQ(composer->recipients(), recipient.empty() ? std::vector<std::string>{}
                                                            : std::vector<std::string>{recipient});
        EXPECT_EQ(composer->body(), "这道题你会吗？");
        EXPECT_FALSE(app.showsText("未用的标题"));
        if (!recipient.empty()) {
            EXPECT_TRUE(app.screenshot(AppHarness::artifactPath("social_text_message")));
        }
        ASSERT_TRUE(app.pressButton(recipient.empty() ? "取消" : "发送"));
        app.settle();
        EXPECT_NE(app.visibleController(), composer);
        // Once dismissed, the composer is no longer visible, but the manager still returns the
        // same object.
        EXPECT_EQ(social.smsMessageController(), composer) << "kept until the next one";
    }

    // With text sending off, the same call shows a notice alert instead of a composer.
    ui::Device::current().setCanSendText(false);
    social.showMessageView("13800138000", "", "body");
    app.settle();
    const auto alerts = ui::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "提示");
    EXPECT_EQ(alerts[0]->message(), "该设备不支持短信功能");
    EXPECT_TRUE(app.pressAlertButton("确定"));
}

}  // namespace
