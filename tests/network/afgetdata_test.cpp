/*
 * These tests cover the AFGetData network client against a local puzzle server fixture that SetUp
 * points the game at. The fixture's faults shape each answer. The tests cover how GET answers are
 * decoded, the response size cap, field order in POST forms, cancellation, time-outs, picture
 * loading into views with its fade and cache, and URL building. Completions are expected on the
 * main run loop, so each test pumps RunLoop::main until a recorder such as Answer or Picture sees
 * its call, then pumps a little longer to catch a second call.
 */
#include <gtest/gtest.h>

#include "foundation/Config.h"
#include "foundation/RunLoop.h"
#include "net/ImageLoader.h"
#include "network/AFGetData.h"
#include "network/PuzzleServerProtocol.h"
#include "support/PuzzleServerFixture.h"
#include "support/TestEnvironment.h"
#include "ui/Animation.h"
#include "ui/ImageView.h"

using namespace puzzleserver;
using foundation::Value;

namespace {

// Returns true only if the condition became true within the time.
bool pumpUntil(const std::function<bool()>& done, double seconds = 10) {
    return foundation::RunLoop::main().runUntil(done, seconds);
}
// The condition is never true, so the loop runs for the whole time and lets late or repeated
// callbacks arrive.
void pumpFor(double seconds) { foundation::RunLoop::main().runUntil([] { return false; }, seconds); }

struct Answer {
    int calls = 0;
    bool offMainThread = false;
    Value result;
    bool success = false;

    // The block captures this, so it records into whichever Answer made it. It notes a call made
    // off the main thread.
    RequestCompletionBlock block() {
        return [this](const Value& r, bool ok) {
            ++calls;
            if (!foundation::RunLoop::main().isMainThread()) offMainThread = true;
            result = r;
            success = ok;
        };
    }
    bool wait(double seconds = 10) { return pumpUntil([this] { return calls > 0; }, seconds); }
};

class AFGetDataTest : public testsupport::EnvironmentTest {
protected:
    testsupport::PuzzleServerFixture server;
    AFGetData& client = AFGetData::sharedInstance();

    // Clearing the memory cache makes each picture test load from the network first.
    void SetUp() override {
        server.pointGameHere();
        net::ImageLoader::shared().clearMemory();
    }
};

TEST_F(AFGetDataTest, TheNetworkCountsAsNoneUntilTheMonitorsFirstReport) {
    // After a reset, the status reads as None until the monitor's first report, which is Wi-Fi in
    // this environment.
    client.networkStateManager().reset();
    EXPECT_TRUE(client.theNetworkTypeIsNone());
    EXPECT_EQ(client.getNetworkTypeString(), "None");
    ASSERT_TRUE(pumpUntil([&] { return !client.theNetworkTypeIsNone(); }));
    EXPECT_TRUE(client.theNetworkTypeIsWifi());
    EXPECT_FALSE(client.theNetworkTypeIs3G());
    EXPECT_EQ(client.getNetworkTypeString(), "Wifi");

    // A forced status overrides what the monitor reports: WWAN reads as "3G", and NotReachable
    // reads as None.
    client.networkStateManager().setForcedStatus(net::NetworkStatus::ReachableViaWWAN);
    EXPECT_EQ(client.getNetworkTypeString(), "3G");
    client.networkStateManager().setForcedStatus(net::NetworkStatus::NotReachable);
    EXPECT_TRUE(client.theNetworkTypeIsNone());
    // Lifting the override returns later tests to the monitor's real report.
    client.networkStateManager().setForcedStatus(std::nullopt);
}

TEST_F(AFGetDataTest, GetAnswersDecodeAsThePlatformReaderDoes) {
    struct Case {
        FaultKind fault;
        bool success;
        Value result;
    } cases[] = {
        {FaultKind::HtmlBody, true, Value()},
        {FaultKind::ServerError, false, Value()},
        {FaultKind::BareNumber, true, Value(5)},
        {FaultKind::Empty200, true, Value()},
        {FaultKind::NoContent204, true, Value()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        server.server().setFault(Endpoint::CategoryList, {c.fault});
        Answer answer;
        client.startGet(PuzzleServerProtocol::categoryListUrl(), true, answer.block());
        ASSERT_TRUE(answer.wait());
        // The extra pumping gives a second callback a chance to arrive, so the single call is
        // proven.
        pumpFor(0.05);
        EXPECT_EQ(answer.calls, 1);
        EXPECT_FALSE(answer.offMainThread);
        EXPECT_EQ(answer.success, c.success);
        EXPECT_EQ(answer.result, c.result);
    }

    server.server().clearFaults();
    Answer page;
    client.startGet(PuzzleServerProtocol::puzzlePageUrl("1", 1), true, page.block());
    ASSERT_TRUE(page.wait());
    EXPECT_TRUE(page.success);
    ASSERT_EQ(page.result["records"].size(), 30u);
    EXPECT_EQ(page.result["records"][0]["answers"][0]["puzzle_id"], Value(1101));

    Answer raw;
    // With JSON decoding off, the raw body arrives as data, and convertDataToJsonFromData decodes
    // it to the three categories.
    client.startGet(PuzzleServerProtocol::categoryListUrl(), false, raw.block());
    ASSERT_TRUE(raw.wait());
    EXPECT_TRUE(raw.success);
    ASSERT_TRUE(raw.result.isData());
    EXPECT_EQ(client.convertDataToJsonFromData(raw.result.asData())["records"].size(), 3u);
}

TEST_F(AFGetDataTest, AnAnswerPastTheSizeCapFailsOnceAsANetworkError) {
    // Each case is measured against the client's default response size cap.
    constexpr std::size_t cap = net::HttpClient::kDefaultMaxResponseBytes;
    struct Case {
        const char* name;
        Fault fault;
        bool success;
    } cases[] = {
        {"just under the cap", {FaultKind::HugeAnswer, 0, cap - 1024}, true},
        {"in chunks, no length", {FaultKind::HugeAnswer, 0, 64 * cap}, false},
        {"gzip that inflates past it", {FaultKind::GzipBomb, 0, 16 * cap}, false},
        {"a body cut short", {FaultKind::TruncatedBody}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.server().setFault(Endpoint::CategoryList, c.fault);
        Answer answer;
        client.startGet(PuzzleServerProtocol::categoryListUrl(), true, answer.block());
        // Thirty seconds allows for the large bodies.
        ASSERT_TRUE(answer.wait(30));
        pumpFor(0.05);
        EXPECT_EQ(answer.calls, 1);
        EXPECT_EQ(answer.success, c.success);
        // A dictionary result comes only with success, and a failure has no partial result.
        EXPECT_EQ(answer.result.isDictionary(), c.success);
    }
}

TEST_F(AFGetDataTest, TheUserRecordsPartsArriveInNameOrder) {
    Value::Dictionary record = {{"uuid", "6F1C2B9A-0000-4000-8000-000000000001"},
                                {"token", ""},
                                {"app", 200},
                                {"type", 0},
                                {"iqValue", 140},
                                {"gamePoint", 12},
                                {"appVersion", "1.0"},
                                {"deviceModel", "iPhone 6"},
                                {"osversion", "8.4"}};
    Answer answer;
    client.startPost(PuzzleServerProtocol::userSaveUrl(), record, nullptr, answer.block());
    ASSERT_TRUE(answer.wait());
    EXPECT_TRUE(answer.success);

    const auto received = server.server().receivedRecords();
    ASSERT_EQ(received.size(), 1u);
    // The form parts reach the server sorted by name, whatever order the record listed them in.
    EXPECT_EQ(received[0].names(), (std::vector<std::string>{"app", "appVersion", "deviceModel", "gamePoint", "iqValue",
                                                             "osversion", "token", "type", "uuid"}));
    // Numbers are sent as their text.
    EXPECT_EQ(received[0].value("iqValue"), "140");
    EXPECT_EQ(received[0].target, "/v1/quorbel/user/save/?");
    EXPECT_EQ(server.server().requests().back().header("User-Agent"), "Mazzolin/1.0 (iPhone; iOS 8.4; Scale/2.00)");
}

TEST_F(AFGetDataTest, APostAnsweredWithoutJsonStillSucceeds) {
    // A POST answered with HTML or an empty body still succeeds, and a server error fails. The
    // result is null in every case.
    for (auto [fault, success] : {std::pair{FaultKind::HtmlBody, true}, {FaultKind::Empty200, true},
                                  {FaultKind::ServerError, false}}) {
        server.server().setFault(Endpoint::UserSave, {fault});
        Answer answer;
        client.startPost(PuzzleServerProtocol::userSaveUrl(), {{"app", 200}},
                         [](net::MultipartForm& form) { form.appendText("zz", "appended"); }, answer.block());
        ASSERT_TRUE(answer.wait());
        EXPECT_EQ(answer.success, success);
        EXPECT_TRUE(answer.result.isNull());
    }
    EXPECT_EQ(server.server().receivedRecords().back().names(), (std::vector<std::string>{"app", "zz"}));
}

TEST_F(AFGetDataTest, CancellingAllEndsTheRunningCategoryRequestOnce) {
    server.server().setFault(Endpoint::CategoryList, {FaultKind::NoAnswer});
    Answer answer;
    client.startGet(PuzzleServerProtocol::categoryListUrl(), true, answer.block());
    // The server holds the request without answering, and waiting until it arrives ensures there
    // is a running request to cancel.
    ASSERT_TRUE(server.server().waitForRequest(Endpoint::CategoryList, 1, 10));
    EXPECT_EQ(answer.calls, 0);
    client.removeAllGetAndPostRequest();
    ASSERT_TRUE(answer.wait());
    // Releasing the held answer after the cancel must not produce a second callback.
    server.server().releaseHeld();
    pumpFor(0.3);
    EXPECT_EQ(answer.calls, 1);
    EXPECT_FALSE(answer.success);
    EXPECT_TRUE(answer.result.isNull());
    EXPECT_FALSE(answer.offMainThread);
}

TEST_F(AFGetDataTest, AServerThatNeverAnswersIsEndedByTheTimeOut) {
    server.server().setFault(Endpoint::CategoryList, {FaultKind::NoAnswer});
    // A 0.3-second time-out ends the held request.
    client.sessionHttpManager().setTimeout(0.3);
    Answer answer;
    client.startGet(PuzzleServerProtocol::categoryListUrl(), true, answer.block());
    const bool ended = answer.wait();
    // The time-out is restored before any assert, so a failure here does not leave the short
    // time-out for later tests.
    client.sessionHttpManager().setTimeout(60);
    ASSERT_TRUE(ended);
    pumpFor(0.2);
    EXPECT_EQ(answer.calls, 1);
    EXPECT_FALSE(answer.success);
}

struct Picture {
    int calls = 0;
    std::shared_ptr<ui::Image> image;
    // Starts as true, so a false value shows that the callback reported failure.
    bool success = true;
    ImageCompleteBlock block() {
        return [this](std::shared_ptr<ui::Image> i, bool ok) {
            ++calls;
            image = std::move(i);
            success = ok;
        };
    }
};

TEST_F(AFGetDataTest, PictureStringsOfNineCharactersOrFewerAreNotLoaded) {
    auto view = ui::ImageView::create();
    auto placeholder = std::make_shared<ui::Image>(1, 1);
    for (const std::string& url : {std::string(), std::string("http://a.b"), std::string("图片图片图片图片图")}) {
        if (url.size() == 10) continue;  // the 10-character case is below
        view->setImage(std::make_shared<ui::Image>(3, 3));
        Picture picture;
        // A string this short is answered at once: the callback runs before the call returns and
        // the view is emptied.
        client.initSDWebImage(url, view, placeholder, picture.block());
        EXPECT_EQ(picture.calls, 1) << url;
        EXPECT_FALSE(picture.success);
        EXPECT_FALSE(view->image()) << url;  // emptied, not even the placeholder
    }
    // Ten characters go to the loader: the placeholder shows, then the error arrives.
    Picture ten;
    // Ten characters reach the loader, which fails later without any picture request reaching the
    // server.
    client.initSDWebImage("abcdefghij", view, placeholder, ten.block());
    ASSERT_TRUE(pumpUntil([&] { return ten.calls > 0; }));
    EXPECT_FALSE(ten.success);
    EXPECT_EQ(view->image(), placeholder);
    EXPECT_EQ(server.server().requestCount(Endpoint::Picture), 0u);
}

TEST_F(AFGetDataTest, OnlyAPictureFromTheNetworkFadesIn) {
    const std::string url = PuzzleServerProtocol::pictureUrl("/images/puzzle/1001.png");
    auto view = ui::ImageView::create();
    Picture fresh;
    client.initSDWebImage(url, view, nullptr, fresh.block());
    EXPECT_FALSE(view->image());
    ASSERT_TRUE(pumpUntil([&] { return fresh.calls > 0; }));
    ASSERT_TRUE(fresh.success);
    EXPECT_EQ(view->image(), fresh.image);
    // A network picture starts fully transparent. Advancing the loop's clock 0.15 seconds lands
    // mid-fade, and 0.35 seconds in total completes it.
    EXPECT_NEAR(view->presentationAlpha(), 0.0, 1e-9);
    foundation::RunLoop::main().advance(0.15);
    EXPECT_GT(view->presentationAlpha(), 0.05);
    EXPECT_LT(view->presentationAlpha(), 0.95);
    foundation::RunLoop::main().advance(0.2);
    EXPECT_DOUBLE_EQ(view->presentationAlpha(), 1.0);

    // The same picture again comes from the cache: shown at once, no fade.
    auto other = ui::ImageView::create();
    Picture cached;
    // From the cache, the callback runs at once, the picture shows fully opaque and no animation
    // runs.
    client.initSDWebImage(url, other, nullptr, cached.block());
    EXPECT_EQ(cached.calls, 1);
    EXPECT_EQ(other->image(), fresh.image);
    EXPECT_DOUBLE_EQ(other->presentationAlpha(), 1.0);
    EXPECT_EQ(ui::runningAnimationCount(), 0);
}

TEST_F(AFGetDataTest, TwoLoadsIntoOneViewEndWithTheSecondPicture) {
    // Each picture answer is slowed by 0.1 seconds, so the first load is still running when the
    // second starts.
    server.server().setFault(Endpoint::Picture, {FaultKind::Slow, 0.1});
    auto view = ui::ImageView::create();
    Picture first, second;
    client.initSDWebImage(PuzzleServerProtocol::pictureUrl("/images/puzzle/1001.png"), view, nullptr, first.block());
    client.initSDWebImage(PuzzleServerProtocol::pictureUrl("/images/puzzle/1002.jpg"), view, nullptr, second.block());
    ASSERT_TRUE(pumpUntil([&] { return second.calls > 0; }));
    pumpFor(0.3);
    ASSERT_TRUE(view->image());
    // The width of 32 is the second picture's, and the first load's callback never runs because
    // the second load superseded it.
    EXPECT_EQ(view->image()->pixelWidth(), 32);
    EXPECT_EQ(first.calls, 0);

    // A short string after a running load empties the view for good.
    client.initSDWebImage(PuzzleServerProtocol::pictureUrl("/images/category/1.png"), view, nullptr, first.block());
    // An empty string after a running load empties the view, and the running load must not fill it
    // later.
    client.initSDWebImage("", view, nullptr, nullptr);
    pumpFor(0.4);
    EXPECT_FALSE(view->image());
}

TEST(PuzzleServerProtocol, AddressesFollowTheSettings) {
    testsupport::TestEnvironment env;
    // URLs are built from settings, which this call registers with the test environment's values.
    PuzzleServerProtocol::registerProtocolSettings();
    EXPECT_EQ(PuzzleServerProtocol::categoryListUrl(), "http://127.0.0.1:3838/v1/quorbel/category/list");
    EXPECT_EQ(PuzzleServerProtocol::puzzlePageUrl("7", 2),
              "http://127.0.0.1:3838/v1/quorbel/puzzle/list/?categoryid=7&page=2&limit=100");
    EXPECT_EQ(PuzzleServerProtocol::userSaveUrl(), "http://127.0.0.1:3838/v1/quorbel/user/save/?");
    EXPECT_EQ(PuzzleServerProtocol::sharePageUrl("1042"), "http://127.0.0.1:3838/quorbel/puzzle/show/1042/?app=200");
    EXPECT_EQ(PuzzleServerProtocol::pictureUrl("/images/puzzle/3.png"), "http://127.0.0.1/images/puzzle/3.png");
    EXPECT_EQ(PuzzleServerProtocol::puzzleServerHost(), "127.0.0.1");
    // An id from the server stays one value of the query.
    EXPECT_EQ(PuzzleServerProtocol::puzzlePageUrl("1&limit=9", 0),
              "http://127.0.0.1:3838/v1/quorbel/puzzle/list/?categoryid=1%26limit%3D9&page=0&limit=100");

    // Overriding the base setting changes every URL built from it.
    foundation::Config::shared().setOverride("puzzleBase", "http://10.0.0.2:3838/v1/quorbel/");
    EXPECT_EQ(PuzzleServerProtocol::categoryListUrl(), "http://10.0.0.2:3838/v1/quorbel/category/list");
    EXPECT_EQ(foundation::Config::shared().environmentName("pictureHost"), "MAZZOLIN_PICTURE_HOST");
}

}  // namespace
