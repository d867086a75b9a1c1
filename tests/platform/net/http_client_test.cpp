/*
 * Drives net::HttpClient against a local puzzle server fixture whose endpoints can be switched
 * into fault modes. The tests cover status handling, the response-size cap, multipart field order,
 * default headers, cancellation, time-outs, URL and offline failures, activity reports and
 * teardown. Each test starts requests, then pumps the main run loop until a Recorder sees the
 * completion. Most then pump a little longer, so that a second, unwanted call would be counted.
 * Completions are also checked to arrive on the main thread.
 */
#include <gtest/gtest.h>

#include "NetTestSupport.h"
#include "net/HttpClient.h"
#include "support/PuzzleServerFixture.h"
#include "support/TestEnvironment.h"

using namespace puzzleserver;
using nettest::Recorder;

namespace {

// Each test gets its own server fixture. server is declared before categoryList because members
// initialise in declaration order and categoryList is built from server.url().
class HttpClientTest : public testsupport::EnvironmentTest {
protected:
    testsupport::PuzzleServerFixture server;
    std::string categoryList = server.url("/v1/quorbel/category/list");
};

// One row of the status table: the fault the server is given and what the single completion must
// report.
struct FaultCase {
    FaultKind fault;
    bool succeeded;
    int status;
    std::string body;  // empty: not checked
};

// Only 2xx statuses count as success. An HTML page or a bare number sent with 200 succeeds, the
// HTML page sent with 500 fails with HttpError::Status, and 204 with no body still succeeds.
TEST_F(HttpClientTest, OnlyTwoHundredsSucceedWhateverTheBody) {
    const FaultCase cases[] = {
        {FaultKind::None, true, 200, "{\"records\""},
        {FaultKind::HtmlBody, true, 200, "<!DOCTYPE html>"},
        {FaultKind::ServerError, false, 500, "<!DOCTYPE html>"},
        {FaultKind::BareNumber, true, 200, "5"},
        {FaultKind::Empty200, true, 200, ""},
        {FaultKind::NoContent204, true, 204, ""},
    };
    // One client serves every case; setFault changes only what the next answer looks like.
    net::HttpClient client;
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        server.server().setFault(Endpoint::CategoryList, {c.fault});
        Recorder done;
        client.get(categoryList, done.completion());
        ASSERT_TRUE(done.wait());
        // Pumping a little after the first completion lets any duplicate call arrive before calls
        // is checked.
        nettest::pumpFor(0.05);
        EXPECT_EQ(done.calls, 1);
        EXPECT_FALSE(done.offMainThread);
        EXPECT_EQ(done.response.succeeded(), c.succeeded);
        EXPECT_EQ(done.response.error, c.succeeded ? net::HttpError::None : net::HttpError::Status);
        EXPECT_EQ(done.response.status, c.status);
        // An empty expected body requires an empty response body. Otherwise rfind(..., 0) == 0
        // checks that the body starts with the expected text.
        if (c.body.empty())
            EXPECT_TRUE(done.response.body.empty());
        else
            EXPECT_EQ(done.body().rfind(c.body, 0), 0u) << done.body();
    }
}

TEST_F(HttpClientTest, AnAnswerUnderTheCapNeverHoldsMoreThanTheCap) {
    // Sent in chunks with no length: the buffer grows as bytes arrive.
    constexpr std::size_t cap = 3u * 1024u * 1024u;
    net::HttpClient::Options options;
    options.maxResponseBytes = cap;
    net::HttpClient client(options);
    // The third fault value sets the answer size to 3 MiB minus 1000 bytes, i.e. 3,144,728 bytes.
    // That is just under the 3,145,728-byte cap, so the request must succeed.
    server.server().setFault(Endpoint::CategoryList, {FaultKind::HugeAnswer, 0, cap - 1000});
    std::size_t size = 0, capacity = 0;
    bool done = false;
    client.get(categoryList, [&](const net::HttpResponse& response) {
        EXPECT_TRUE(response.succeeded());
        size = response.body.size();
        capacity = response.body.capacity();
        done = true;
    });
    // The callback captures locals by reference, so the test pumps here, for up to 30 seconds,
    // until it has run.
    ASSERT_TRUE(nettest::pumpUntil([&] { return done; }, 30));
    EXPECT_EQ(size, cap - 1000);
    // A capacity of at most the cap shows the growing buffer was not enlarged past the limit while
    // chunks arrived.
    EXPECT_LE(capacity, cap);
}

TEST_F(HttpClientTest, MultipartFieldsGoInAscendingNameOrderThenTheAppendedParts) {
    net::HttpClient client;
    Recorder done;
    const std::map<std::string, std::string> fields = {
        {"uuid", "U-1"}, {"app", "200"}, {"type", "0"}, {"appVersion", "1.0"}, {"iqValue", "120"}, {"名字", "小明"}};
    // std::map hands the fields over sorted by byte comparison of their names. The parts added in
    // the callback follow in the order they were appended, which puts the file part at index 7.
    client.postMultipart(
        server.url("/v1/quorbel/user/save/?"), fields,
        [](net::MultipartForm& form) {
            form.appendText("extra", "last");
            form.appendFile("avatar", "a.png", "image/png", testsupport::toBytes("PNG"));
        },
        done.completion());
    ASSERT_TRUE(done.wait());
    EXPECT_TRUE(done.response.succeeded());

    // The server keeps every multipart request it received; exactly one is expected.
    const auto records = server.server().receivedRecords();
    ASSERT_EQ(records.size(), 1u);
    // Byte order: upper case before lower case, UTF-8 after ASCII.
    const std::vector<std::string> expected = {"app", "appVersion", "iqValue", "type", "uuid", "名字", "extra", "avatar"};
    EXPECT_EQ(records[0].names(), expected);
    EXPECT_EQ(records[0].value("名字"), "小明");
    EXPECT_EQ(records[0].parts[7].fileName, "a.png");
    EXPECT_EQ(records[0].parts[7].contentType, "image/png");
    // The target keeps the trailing "/?" exactly as given in the URL.
    EXPECT_EQ(records[0].target, "/v1/quorbel/user/save/?");
}

// Fixed device details, so the generated User-Agent and Accept-Language values can be compared as
// exact strings.
class FixedInfo : public net::ClientInfoProvider {
public:
    net::ClientInfo clientInfo() const override {
        net::ClientInfo info;
        info.deviceModel = "iPad";
        info.systemVersion = "7.1";
        info.screenScale = 1;
        info.preferredLanguages = {"zh-Hans", "en"};
        return info;
    }
};

TEST_F(HttpClientTest, SendsTheDefaultHeadersAndLetsARequestReplaceThem) {
    net::HttpClient client;
    client.setClientInfoProvider(std::make_shared<FixedInfo>());
    Recorder first, second;
    client.get(categoryList, first.completion());
    ASSERT_TRUE(first.wait());
    net::HttpRequest request;
    request.url = categoryList;
    // A lower-case name replaces the default User-Agent, so header names are matched without
    // regard to case. Accept-Language is not given here and keeps its default.
    request.headers = {{"user-agent", "Other/2"}};
    client.send(request, second.completion());
    ASSERT_TRUE(second.wait());

    const auto requests = server.server().requests();
    ASSERT_EQ(requests.size(), 2u);
    // The scale of 1 is written with two decimals. Languages get q weights falling from 1 to 0.9
    // in list order.
    EXPECT_EQ(requests[0].header("User-Agent"), "Mazzolin/1.0 (iPad; iOS 7.1; Scale/1.00)");
    EXPECT_EQ(requests[0].header("Accept-Language"), "zh-Hans;q=1, en;q=0.9");
    EXPECT_EQ(requests[1].header("User-Agent"), "Other/2");
    EXPECT_EQ(requests[1].header("Accept-Language"), "zh-Hans;q=1, en;q=0.9");
}

TEST_F(HttpClientTest, CancelAllEndsARunningRequestOnceThroughItsFailurePath) {
    server.server().setFault(Endpoint::CategoryList, {FaultKind::NoAnswer});
    net::HttpClient client;
    Recorder held, refused;
    client.get(categoryList, held.completion());
    client.get("http://127.0.0.1:1/", refused.completion());  // may end on its own first
    // Cancelling only after the held request has reached the server makes it a running request,
    // not one still waiting to start.
    ASSERT_TRUE(server.server().waitForRequest(Endpoint::CategoryList, 1, 10));
    client.cancelAll();
    ASSERT_TRUE(held.wait());
    ASSERT_TRUE(refused.wait());
    server.server().releaseHeld();  // the server answers now: too late to count
    // A second cancelAll and a further pump show that neither the late answer nor a repeated
    // cancel produces another call.
    client.cancelAll();
    nettest::pumpFor(0.3);
    EXPECT_EQ(held.calls, 1);
    EXPECT_EQ(refused.calls, 1);
    EXPECT_FALSE(held.offMainThread);
    EXPECT_EQ(held.response.error, net::HttpError::Cancelled);
    EXPECT_FALSE(refused.response.succeeded());
    EXPECT_EQ(client.activeCount(), 0u);
}

TEST_F(HttpClientTest, ASilentServerIsEndedByTheTimeOutOnce) {
    server.server().setFault(Endpoint::CategoryList, {FaultKind::NoAnswer});
    // Options is an aggregate, so the time-out is set with a designated initializer; 0.3 s without
    // an answer ends the request.
    net::HttpClient client({.timeoutSeconds = 0.3});
    Recorder done;
    auto task = client.get(categoryList, done.completion());
    ASSERT_TRUE(done.wait());
    task->cancel();  // already over: changes nothing
    client.cancelAll();
    nettest::pumpFor(0.2);
    EXPECT_EQ(done.calls, 1);
    EXPECT_EQ(done.response.error, net::HttpError::TimedOut);
    EXPECT_FALSE(done.offMainThread);
}

TEST_F(HttpClientTest, TheTimeOutCountsSilenceNotTheWholeRequest) {
    // The Slow fault is given 0.2 and the client a 1.0-second time-out; the answer must still
    // arrive as a success.
    server.server().setFault(Endpoint::CategoryList, {FaultKind::Slow, 0.2});
    net::HttpClient client({.timeoutSeconds = 1.0});
    Recorder done;
    client.get(categoryList, done.completion());
    ASSERT_TRUE(done.wait());
    EXPECT_TRUE(done.response.succeeded());
}

TEST_F(HttpClientTest, FailuresThatNeverReachAServer) {
    net::HttpClient client;
    struct Case {
        std::string url;
        net::HttpError error;
    } cases[] = {
        {"not a url", net::HttpError::InvalidUrl},
        {"/v1/quorbel/category/list", net::HttpError::InvalidUrl},
        {"file:///etc/passwd", net::HttpError::InvalidUrl},
        {"http://127.0.0.1:1/refused", net::HttpError::Transport},
    };
    // Malformed text, a path with no scheme or host, and a file: URL fail as InvalidUrl. Port 1 on
    // the loopback address refuses the connection, which fails as Transport.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        Recorder done;
        client.get(c.url, done.completion());
        EXPECT_EQ(done.calls, 0);  // never inside the call
        ASSERT_TRUE(done.wait());
        nettest::pumpFor(0.05);
        EXPECT_EQ(done.calls, 1);
        EXPECT_EQ(done.response.error, c.error);
    }
}

TEST_F(HttpClientTest, WhileTheNetworkIsCutRequestsFailWithoutReachingTheServer) {
    net::HttpClient client;
    // setOffline is static, so it cuts every client in the process. It is turned off again before
    // the second request.
    net::HttpClient::setOffline(true);
    Recorder cut;
    client.get(categoryList, cut.completion());
    EXPECT_EQ(cut.calls, 0);  // never inside the call
    ASSERT_TRUE(cut.wait());
    // While offline the error is Transport, the same kind as a refused connection.
    EXPECT_EQ(cut.response.error, net::HttpError::Transport);
    net::HttpClient::setOffline(false);
    Recorder restored;
    client.get(categoryList, restored.completion());
    ASSERT_TRUE(restored.wait());
    EXPECT_TRUE(restored.response.succeeded());
}

TEST_F(HttpClientTest, ReportsActivityWhileRequestsRun) {
    net::HttpClient client;
    std::vector<bool> changes;
    // The handler hears transitions only. Two overlapping requests yield one true when the first
    // starts and one false when the last ends.
    client.setActivityHandler([&](bool busy) { changes.push_back(busy); });
    Recorder a, b;
    client.get(categoryList, a.completion());
    client.get(categoryList, b.completion());
    // Both requests count as active right after get returns, before any pumping.
    EXPECT_EQ(client.activeCount(), 2u);
    ASSERT_TRUE(nettest::pumpUntil([&] { return a.calls && b.calls; }));
    EXPECT_EQ(client.activeCount(), 0u);
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

TEST_F(HttpClientTest, DestroyingTheClientEndsWhatRunsOnce) {
    server.server().setFault(Endpoint::CategoryList, {FaultKind::NoAnswer});
    Recorder done;
    {
        // The client lives only in this scope. The Recorder outlives it, so the completion fired
        // at destruction still has somewhere to land.
        net::HttpClient client;
        client.get(categoryList, done.completion());
        // Waiting for the request to reach the server makes it a running request when the client
        // is destroyed.
        ASSERT_TRUE(server.server().waitForRequest(Endpoint::CategoryList, 1, 10));
    }
    ASSERT_TRUE(done.wait());
    nettest::pumpFor(0.1);
    EXPECT_EQ(done.calls, 1);
    // Teardown reports Cancelled, and the pump above shows it does so exactly once.
    EXPECT_EQ(done.response.error, net::HttpError::Cancelled);
}

TEST_F(HttpClientTest, ManyRequestsEachCompleteOnce) {
    net::HttpClient client;
    std::vector<Recorder> done(12);
    // Pages cycle 0, 1, 2, so four requests share each URL while in flight; each still needs its
    // own single completion.
    for (int i = 0; i < 12; ++i)
        client.get(server.url("/v1/quorbel/puzzle/list/?categoryid=1&page=" + std::to_string(i % 3) + "&limit=100"),
                   done[i].completion());
    ASSERT_TRUE(nettest::pumpUntil([&] {
        for (auto& d : done)
            if (!d.calls) return false;
        return true;
    }));
    nettest::pumpFor(0.05);
    for (auto& d : done) {
        EXPECT_EQ(d.calls, 1);
        EXPECT_TRUE(d.response.succeeded());
        EXPECT_FALSE(d.offMainThread);
    }
}

}  // namespace
