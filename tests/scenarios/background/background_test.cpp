// What the game does each time it enters the background: the user record sent to the puzzle
// server (as the server received it), the log line, and the background task's life.
#include <gtest/gtest.h>

#include <regex>

#include "Src/Tool/MHandle.h"
#include "data/UserDataBasic.h"
#include "foundation/Log.h"
#include "foundation/UserDefaults.h"
#include "support/AppHarness.h"
#include "ui/Application.h"

namespace {

using foundation::Value;
using puzzleserver::Endpoint;
using puzzleserver::ReceivedRecord;
using testsupport::AppHarness;

// The part names in the order the server must receive them, which is alphabetical.
const std::vector<std::string> kFieldOrder{"app",     "appVersion", "deviceModel", "gamePoint", "iqValue",
                                           "osversion", "token",      "type",        "uuid"};

// Leaves for the home screen and waits until the server has `count` records in all.
ReceivedRecord uploadAndReceive(AppHarness& app, std::size_t count) {
    // `count` is the running total for the whole test, not for this call. With no records an empty
    // one is returned, so callers' checks fail instead of crashing.
    app.moveToBackground();
    EXPECT_TRUE(app.waitForRequests(Endpoint::UserSave, count));
    const auto records = app.server().receivedRecords();
    EXPECT_EQ(records.size(), count);
    return records.empty() ? ReceivedRecord{} : records.back();
}

bool isUuidText(const std::string& text) {
    // Upper-case hex only, in groups of 8-4-4-4-12; lower-case text would not match.
    static const std::regex pattern("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    return std::regex_match(text, pattern);
}

TEST(BackgroundTest, TheServerReceivesTheNineFieldsInOrderWithOneIdentifierForGood) {
    AppHarness app(AppHarness::notLaunched());
    // The coins (135) and the pass index (7) are stored before the launch, so they are sent as
    // iqValue and gamePoint.
    app.setDefaultsValue(UDKey::HasHowManyCoins, 135);
    app.setDefaultsValue(UDKey::HasPassIndex, 7);
    app.launch();
    foundation::LogCapture log;

    const auto first = uploadAndReceive(app, 1);
    EXPECT_EQ(first.target, "/v1/quorbel/user/save/?");
    EXPECT_EQ(first.names(), kFieldOrder);
    // No part carries a file name, so every field is sent as plain text.
    for (const auto& part : first.parts) EXPECT_TRUE(part.fileName.empty()) << part.name << " is a text field";
    EXPECT_EQ(first.value("app"), "200");
    EXPECT_EQ(first.value("appVersion"), "1.0");
    EXPECT_EQ(first.value("deviceModel"), "iphone6") << "the phone's mode is 750 x 1334";
    EXPECT_EQ(first.value("gamePoint"), "7");
    EXPECT_EQ(first.value("iqValue"), "135");
    EXPECT_EQ(first.value("osversion"), "8.4");
    EXPECT_EQ(first.value("token"), "") << "no push token yet";
    EXPECT_EQ(first.value("type"), "0");
    const std::string uuid = first.value("uuid");
    EXPECT_EQ(uuid.size(), 36u);
    EXPECT_TRUE(isUuidText(uuid)) << uuid;
    // The identifier is stored under UUID, which is how later uploads reuse it.
    EXPECT_EQ(app.defaultsValue(UDKey::UUID), Value(uuid));
    EXPECT_TRUE(log.contains("send user info to server susscess"));

    // Later uploads, in this run and the next, carry the same identifier and today's values.
    app.returnToForeground();
    // 20 more coins make iqValue 135 + 20 = 155 in the second upload.
    app.app()->addCoin(20);
    EXPECT_EQ(uploadAndReceive(app, 2).value("uuid"), uuid);
    EXPECT_EQ(app.server().receivedRecords().back().value("iqValue"), "155");
    // The network is turned off across the restart, so the old process's leaving adds no record
    // and the third record comes from the new run.
    app.setNetworkReachable(false);  // the ending process sends nothing
    app.restart();
    app.setNetworkReachable(true);
    EXPECT_EQ(uploadAndReceive(app, 3).value("uuid"), uuid);
}

TEST(BackgroundTest, TheTokenGoesAsItsAngleBracketedHexText) {
    AppHarness app;
    foundation::Bytes token(32);
    // The bytes run 0xA0, 0xA3, 0xA6 and so on, 3 apart. 32 bytes give 64 hex digits in 8 groups
    // of 4 bytes, plus 7 spaces and 2 brackets: 73 characters.
    for (std::size_t i = 0; i < token.size(); ++i) token[i] = static_cast<std::uint8_t>(0xA0 + i * 3);
    ui::Application::shared().deliverDeviceToken(token);
    foundation::LogCapture log;

    const std::string sent = uploadAndReceive(app, 1).value("token");
    EXPECT_EQ(sent.size(), 73u);
    EXPECT_EQ(sent,
              "<a0a3a6a9 acafb2b5 b8bbbec1 c4c7cacd d0d3d6d9 dcdfe2e5 e8ebeef1 f4f7fafd>");
    EXPECT_TRUE(log.contains("THEURL: \n\n"));
    // The log line is written, but it never holds the token's digits.
    EXPECT_FALSE(log.contains("a0a3a6a9")) << "the token stays out of the log";
}

TEST(BackgroundTest, TypeAndModelFollowTheDevice) {
    struct Case {
        const char* device;
        const char* type;
        const char* model;
        const char* osversion;
    } cases[] = {
        {"phone", "0", "iphone6", "8.4"},      {"phone5", "0", "iPhone5", "8.4"},
        {"phone6p", "0", "iphone6p", "8.4"},   {"phone4s", "0", "iPhone 4s", "8.4"},
        {"tablet", "1", "iPhone 4s", "8.4"},   {"tablet7", "1", "iPhone 4s", "7.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        AppHarness app(AppHarness::notLaunched(c.device));
        app.launch();
        const auto record = uploadAndReceive(app, 1);
        EXPECT_EQ(record.value("type"), c.type);
        EXPECT_EQ(record.value("deviceModel"), c.model);
        EXPECT_EQ(record.value("osversion"), c.osversion);
        EXPECT_EQ(record.value("appVersion"), "1.0");
    }
}

TEST(BackgroundTest, WithoutNetworkNothingIsPostedAndTheLineIsLoggedAnyway) {
    AppHarness app(AppHarness::notLaunched("phone", false));
    app.launch();
    foundation::LogCapture log;
    app.moveToBackground();
    // Once the network is idle, no request has reached the save endpoint.
    EXPECT_TRUE(app.waitForNetwork());
    EXPECT_EQ(app.server().requestCount(Endpoint::UserSave), 0u);

    // There is exactly one logged line; the loop keeps the line that starts with the prefix.
    ASSERT_EQ(log.count("THEURL: "), 1u);
    std::string line;
    for (const auto& l : log.lines())
        if (l.rfind("THEURL: ", 0) == 0) line = l;
    const std::string uuid = app.defaultsValue(UDKey::UUID).asString();
    EXPECT_TRUE(isUuidText(uuid)) << "the identifier is made all the same";
    // The line is the prefix, two newlines, the save URL and its query fields.
    EXPECT_EQ(line.rfind("THEURL: \n\n" + app.server().puzzleBase() + "user/save/?", 0), 0u) << line;
    EXPECT_EQ(line.back(), '\n');
    for (const std::string field : {"&app=200", "&appVersion=1.0", "&deviceModel=iphone6", "&gamePoint=0",
                                    "&iqValue=0", "&osversion=8.4", "&token=", "&type=0"})
        EXPECT_NE(line.find(field), std::string::npos) << field;
    EXPECT_NE(line.find("&uuid=" + uuid), std::string::npos);
    EXPECT_FALSE(log.contains("send user info to server"));
    EXPECT_TRUE(ui::Application::shared().isBackgroundTaskOpen(app.app()->userBackgrondTaskIdentifer()))
        << "the task is begun all the same";
}

TEST(BackgroundTest, AFailedUploadIsLoggedOnly) {
    AppHarness app;
    app.server().setFault(Endpoint::UserSave, {puzzleserver::FaultKind::ServerError});
    foundation::LogCapture log;
    uploadAndReceive(app, 1);
    EXPECT_TRUE(log.contains("send user info to server fail"));
    EXPECT_FALSE(log.contains("send user info to server susscess"));
    EXPECT_EQ(app.server().requestCount(Endpoint::UserSave), 1u) << "nothing is retried";
}

TEST(BackgroundTest, TheTaskOutlivesTheUploadAndEndsAtTheNextLeavingOrItsExpiry) {
    AppHarness app;
    auto& application = ui::Application::shared();
    // No task exists before the first leaving.
    EXPECT_EQ(app.app()->userBackgrondTaskIdentifer(), ui::kInvalidBackgroundTask);

    uploadAndReceive(app, 1);
    const auto first = app.app()->userBackgrondTaskIdentifer();
    ASSERT_NE(first, ui::kInvalidBackgroundTask);
    EXPECT_TRUE(application.isBackgroundTaskOpen(first)) << "the upload's end does not end it";

    app.returnToForeground();
    EXPECT_TRUE(application.isBackgroundTaskOpen(first)) << "nor does coming back";

    // The second leaving ends the first task and begins a new one, so only one stays open.
    uploadAndReceive(app, 2);
    const auto second = app.app()->userBackgrondTaskIdentifer();
    EXPECT_NE(second, first);
    EXPECT_FALSE(application.isBackgroundTaskOpen(first)) << "the next leaving ends it";
    EXPECT_TRUE(application.isBackgroundTaskOpen(second));
    EXPECT_EQ(application.openBackgroundTaskCount(), 1u);

    foundation::LogCapture log;
    // Moving the clock past the allowed background time runs the task's expiry handler.
    app.advance(application.backgroundTimeAllowed() + 1);
    EXPECT_FALSE(application.isBackgroundTaskOpen(second));
    // The expiry handler resets the stored identifier to the invalid value.
    EXPECT_EQ(app.app()->userBackgrondTaskIdentifer(), ui::kInvalidBackgroundTask);
    EXPECT_FALSE(log.contains("was not ended by its expiry handler")) << "the expiry handler ends it itself";
}

}  // namespace

namespace {

// The keys set straight on the standard store (the reward, the rating prompt, the social logins)
// reach the disk at the end of the turn, and at once when the game goes to the background or
// ends, before anything else runs.
TEST(BackgroundTest, KeysSetStraightOnTheStoreAreOnDiskAMomentLaterOrAtOnceWhenLeaving) {
    AppHarness app(AppHarness::notLaunched("phone", false));
    app.launch();
    // A new store read from the standard store's file shows what is on disk, not what is in
    // memory.
    const auto onDisk = [] { return foundation::UserDefaults(foundation::UserDefaults::standard().path()); };
    // After the lazy-write delay, the first activation's key has reached the disk.
    app.advance(foundation::UserDefaults::kLazyWriteDelay);
    EXPECT_TRUE(onDisk().contains(UDKey::EverydayFirstLaunchFirstRunDate)) << "the first activation's day";

    // The launch's own answers (the category list stores its copy, which writes the whole file)
    // come first, so that nothing else writes the file during the check below.
    app.waitForNetwork();
    app.drain();
    auto& defaults = foundation::UserDefaults::standard();
    // A key set straight on the store, then a drain without advancing the clock.
    defaults.set(UDKey::SinaScreenName, Value("小明"));
    app.drain();
    EXPECT_FALSE(onDisk().contains(UDKey::SinaScreenName)) << "not before the delay";
    // Going to the background writes at once, with no delay advanced.
    ui::Application::shared().moveToBackground();
    EXPECT_EQ(onDisk().object(UDKey::SinaScreenName), Value("小明"));

    ui::Application::shared().returnToForeground();
    // terminate writes a pending key at once as well.
    defaults.set(UDKey::SinaUid, Value("42"));
    ui::Application::shared().terminate();
    EXPECT_EQ(onDisk().object(UDKey::SinaUid), Value("42"));
}

}  // namespace
