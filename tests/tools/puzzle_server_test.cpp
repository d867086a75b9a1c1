/*
 * Runs a fake puzzle server in-process and checks over real HTTP what it answers: the category and
 * puzzle JSON lists, the multipart user record upload, the HTML share page and picture files. Each
 * fixture test builds a fresh server from the small built-in data, with a record log in a
 * temporary folder, plus a client on its port. Tests change the server while it runs: replaceData
 * swaps its data, and setFault makes one endpoint answer badly while the others stay normal. Other
 * tests check the fault-option parser, the request and body limits, escaped console output, stop()
 * and the second picture port, and validate the sample data set when it exists.
 */
#include <gtest/gtest.h>

#include <httplib.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <set>

#include "support/PuzzleServerFixture.h"
#include "support/TestEnvironment.h"
#include "ui/ImageDecoder.h"

using namespace puzzleserver;
using json = nlohmann::json;

namespace {

// Only the record log path is set; every other option keeps its default.
PuzzleServer::Options withRecordLog(const std::filesystem::path& file) {
    PuzzleServer::Options options;
    options.recordLog = file;
    return options;
}

// The members are built in declaration order, and that order matters: the fixture needs dir's path
// for its log, and the client needs the fixture's server port. Reordering them would read members
// that are not yet built.
class PuzzleServerTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    testsupport::PuzzleServerFixture fixture{testsupport::smallPuzzleData(), withRecordLog(dir.path() / "records.log")};
    httplib::Client client{"127.0.0.1", fixture.server().port()};

    // EXPECT rather than ASSERT lets this helper return a value; on a failed request it returns
    // null json. Parsing with exceptions off turns a bad body into a discarded value, so the
    // caller's is_array checks fail instead of throwing.
    json getJson(const std::string& target) {
        auto res = client.Get(target);
        EXPECT_TRUE(res);
        if (!res) return {};
        EXPECT_EQ(res->status, 200) << target;
        return json::parse(res->body, nullptr, false);
    }
};

TEST_F(PuzzleServerTest, ListsTheCategoriesUnderRecords) {
    const json body = getJson("/v1/quorbel/category/list");
    ASSERT_TRUE(body["records"].is_array());
    ASSERT_EQ(body["records"].size(), 3u);
    EXPECT_EQ(body["records"][0]["id"], 1);
    EXPECT_EQ(body["records"][0]["name"], "脑筋急转弯");
    EXPECT_EQ(body["records"][0]["image"], "/images/category/1.png");
}

// Category 1 holds 130 puzzles with ids counting up from 1001. With limit 100, page 0 starts at
// 1001 and page 1 holds the last 30 from 1101. With limit 10, page 3 skips 30 and starts at 1031.
// Pages past the end, huge or negative pages, empty category 3 and unknown category 42 all give an
// empty array, not an error. With no page or limit the server uses page 0 and 100 records.
TEST_F(PuzzleServerTest, PagesCountFromZeroAndEndEmpty) {
    struct Case {
        std::string query;
        std::size_t count;
        std::int64_t firstId;
    } cases[] = {
        {"categoryid=1&page=0&limit=100", 100, 1001},
        {"categoryid=1&page=1&limit=100", 30, 1101},
        {"categoryid=1&page=2&limit=100", 0, 0},
        {"categoryid=1&page=99999999999999&limit=100", 0, 0},
        {"categoryid=1&page=-1&limit=100", 0, 0},
        {"categoryid=1&page=3&limit=10", 10, 1031},
        {"categoryid=2&page=0&limit=100", 5, 2001},
        {"categoryid=3&page=0&limit=100", 0, 0},
        {"categoryid=42&page=0&limit=100", 0, 0},
        {"categoryid=1", 100, 1001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const json body = getJson("/v1/quorbel/puzzle/list/?" + c.query);
        ASSERT_TRUE(body["records"].is_array());
        ASSERT_EQ(body["records"].size(), c.count);
        if (c.count) {
            EXPECT_EQ(body["records"][0]["id"], c.firstId);
            EXPECT_TRUE(body["records"][0]["answers"].is_array());
        }
    }
    // The encoded ampersand and equals sign decode into categoryid's own value, "1&page=1". That
    // is not a number, so the server must refuse it with 400 rather than split it again into extra
    // parameters.
    auto res = client.Get("/v1/quorbel/puzzle/list/?categoryid=1%26page%3D1&page=0&limit=100");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400);
}

// The multipart parts must be kept in the order they were sent. The token value must be stored
// byte for byte, angle brackets included.
TEST_F(PuzzleServerTest, KeepsEachUserRecordWithItsPartsInArrivalOrder) {
    httplib::MultipartFormDataItems items = {
        {"uuid", "U-1", "", ""}, {"app", "200", "", ""}, {"token", "<0a0b0c0d>", "", ""}};
    auto res = client.Post("/v1/quorbel/user/save/?", items);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_TRUE(json::parse(res->body, nullptr, false).is_object());

    const auto records = fixture.server().receivedRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].names(), (std::vector<std::string>{"uuid", "app", "token"}));
    EXPECT_EQ(records[0].value("token"), "<0a0b0c0d>");

    // The record log holds one JSON object per line, with the parts as an array of name and value
    // pairs in arrival order.
    std::ifstream log(dir.path() / "records.log");
    std::string line;
    ASSERT_TRUE(std::getline(log, line));
    const json logged = json::parse(line);
    EXPECT_EQ(logged["parts"][0]["name"], "uuid");
    EXPECT_EQ(logged["parts"][2]["value"], "<0a0b0c0d>");
}

// The first puzzle of category 2 is id 2001, as the paging cases show. Its title is changed in a
// copy of the data, and that copy is installed while the server runs.
TEST_F(PuzzleServerTest, SharePageShowsTheQuestionEscaped) {
    auto data = testsupport::smallPuzzleData();
    data.puzzles[2][0]["title"] = "<script>alert(1)</script> & 谁？";
    fixture.server().replaceData(std::move(data));
    auto res = client.Get("/quorbel/puzzle/show/2001/?app=200");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_NE(res->get_header_value("Content-Type").find("text/html"), std::string::npos);
    // The markup characters and the ampersand must be entity-escaped, while the CJK text passes
    // through unchanged. A raw script tag anywhere in the page fails the test.
    EXPECT_NE(res->body.find("&lt;script&gt;alert(1)&lt;/script&gt; &amp; 谁？"), std::string::npos);
    EXPECT_EQ(res->body.find("<script>"), std::string::npos);
    EXPECT_NE(res->body.find("一只鸡"), std::string::npos);

    // An unknown puzzle id gets 404 rather than an empty page.
    res = client.Get("/quorbel/puzzle/show/999/?app=200");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
}

TEST_F(PuzzleServerTest, ServesPicturesAndNothingOutsideTheirFolder) {
    // This picture comes from the built-in data, before any picture folder is set.
    auto res = client.Get("/images/puzzle/1002.jpg");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "image/jpeg");

    // From a folder too, but only below it.
    auto data = testsupport::smallPuzzleData();
    std::filesystem::create_directories(dir.path() / "images" / "puzzle");
    std::ofstream(dir.path() / "images" / "puzzle" / "7.png") << "png bytes";
    // secret.txt sits in the picture root itself, outside images. Each target below tries to reach
    // it with a plain, percent-encoded dot or encoded slash "..", and each must give 404 without
    // leaking its contents.
    std::ofstream(dir.path() / "secret.txt") << "secret";
    data.pictureRoot = dir.path();
    fixture.server().replaceData(std::move(data));
    res = client.Get("/images/puzzle/7.png");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, "png bytes");
    for (const char* target : {"/images/../secret.txt", "/images/%2e%2e/secret.txt", "/images/puzzle/..%2f..%2fsecret.txt",
                               "/images/puzzle/missing.png"}) {
        res = client.Get(target);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 404) << target;
        EXPECT_EQ(res->body.find("secret"), std::string::npos);
    }
}

// Each case replaces the fault left on the category list by the one before it. Only a prefix of
// the body is compared, except in the empty cases, where the whole body must be empty.
TEST_F(PuzzleServerTest, FaultsAnswerAsAsked) {
    struct Case {
        FaultKind kind;
        int status;
        std::string body;
    } cases[] = {
        {FaultKind::ServerError, 500, "<!DOCTYPE html>"},
        {FaultKind::HtmlBody, 200, "<!DOCTYPE html>"},
        {FaultKind::Empty200, 200, ""},
        {FaultKind::NoContent204, 204, ""},
        {FaultKind::BareNumber, 200, "5"},
        {FaultKind::BareArray, 200, "[]"},
    };
    for (const auto& c : cases) {
        fixture.server().setFault(Endpoint::CategoryList, {c.kind});
        auto res = client.Get("/v1/quorbel/category/list");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        EXPECT_EQ(res->body.substr(0, c.body.size()), c.body);
        if (c.body.empty()) {
            EXPECT_TRUE(res->body.empty());
        }
    }
    // Other endpoints keep answering normally.
    EXPECT_EQ(getJson("/v1/quorbel/puzzle/list/?categoryid=2&page=0&limit=100")["records"].size(), 5u);
}

// A fault is given as kind, delay and size; here size sets how many brackets to nest, then the
// exact byte count.
TEST_F(PuzzleServerTest, HostileFaultsAnswerAsAsked) {
    fixture.server().setFault(Endpoint::CategoryList, {FaultKind::DeepJson, 0, 1000});
    auto res = client.Get("/v1/quorbel/category/list");
    ASSERT_TRUE(res);
    // With size 1000, the empty records array is followed by 1000 nested arrays under "x". The
    // answer stays valid JSON while being deep enough to strain a recursive parser.
    EXPECT_EQ(res->body, R"({"records":[],"x":)" + std::string(1000, '[') + std::string(1000, ']') + "}");

    fixture.server().setFault(Endpoint::CategoryList, {FaultKind::HugeAnswer, 0, 3'000'000});
    res = client.Get("/v1/quorbel/category/list");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body.size(), 3'000'000u);
    // The padding brings the body to exactly the given size while keeping it a parseable object.
    EXPECT_TRUE(json::parse(res->body, nullptr, false).is_object());

    // Sent as it is: small on the wire, large once inflated.
    fixture.server().setFault(Endpoint::CategoryList, {FaultKind::GzipBomb, 0, 50'000'000});
    // A second client with decompression off sees the bytes as sent. 0x1F 0x8B is the gzip magic
    // header, so the small body really is compressed data claiming the large size.
    httplib::Client raw("127.0.0.1", fixture.server().port());
    raw.set_decompress(false);
    res = raw.Get("/v1/quorbel/category/list");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->get_header_value("Content-Encoding"), "gzip");
    EXPECT_LT(res->body.size(), 200'000u);
    ASSERT_GT(res->body.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(res->body[0]), 0x1F);
    EXPECT_EQ(static_cast<unsigned char>(res->body[1]), 0x8B);

    fixture.server().setFault(Endpoint::CategoryList, {FaultKind::TruncatedBody});
    res = client.Get("/v1/quorbel/category/list");
    // Truncation may show up as a failed request or as a body that does not parse. Either way, it
    // must never look like a good 200 JSON object.
    EXPECT_FALSE(res && res->status == 200 && json::parse(res->body, nullptr, false).is_object());
}

// With this fault, page and limit are ignored and all 130 puzzles of category 1 come back at once.
TEST_F(PuzzleServerTest, AWholeCategoryComesInOnePageWhateverIsAsked) {
    fixture.server().setFault(Endpoint::PuzzlePage, {FaultKind::WholeCategory});
    EXPECT_EQ(getJson("/v1/quorbel/puzzle/list/?categoryid=1&page=0&limit=100")["records"].size(), 130u);
    EXPECT_EQ(getJson("/v1/quorbel/puzzle/list/?categoryid=1&page=7&limit=1")["records"].size(), 130u);
}

// The option text reads endpoint=kind, with a colon and one number for kinds that take one: a size
// for huge, deep and gzip, or seconds for slow. Fields a case leaves out default to no kind, zero
// delay and zero size. The refused cases cover an unknown endpoint or kind, a missing "=", a
// missing or extra number, a negative number, trailing characters, an empty number and nan.
TEST(PuzzleServerFaults, ParsesTheFaultOption) {
    struct Case {
        const char* text;
        std::optional<Endpoint> endpoint;
        FaultKind kind = FaultKind::None;
        double delay = 0;
        std::size_t size = 0;
    } cases[] = {
        {"categories=500", Endpoint::CategoryList, FaultKind::ServerError},
        {"page=array", Endpoint::PuzzlePage, FaultKind::BareArray},
        {"picture=huge:200000000", Endpoint::Picture, FaultKind::HugeAnswer, 0, 200'000'000},
        {"upload=slow:2.5", Endpoint::UserSave, FaultKind::Slow, 2.5},
        {"page=deep:100000", Endpoint::PuzzlePage, FaultKind::DeepJson, 0, 100'000},
        {"share=hang", Endpoint::SharePage, FaultKind::NoAnswer},
        {"weibo=gzip:1000", Endpoint::WeiboUserShow, FaultKind::GzipBomb, 0, 1000},
        {"page=whole", Endpoint::PuzzlePage, FaultKind::WholeCategory},
        // Refused: unknown names, a number missing, extra or not a number.
        {"pages=500", std::nullopt}, {"page=teapot", std::nullopt}, {"page", std::nullopt},
        {"page=deep", std::nullopt}, {"page=500:3", std::nullopt}, {"page=huge:-5", std::nullopt},
        {"page=huge:12x", std::nullopt}, {"page=slow:", std::nullopt}, {"page=slow:nan", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = parseFault(c.text);
        ASSERT_EQ(parsed.has_value(), c.endpoint.has_value());
        if (!parsed) continue;
        EXPECT_EQ(parsed->first, *c.endpoint);
        EXPECT_EQ(parsed->second.kind, c.kind);
        EXPECT_EQ(parsed->second.delaySeconds, c.delay);
        EXPECT_EQ(parsed->second.size, c.size);
    }
}

// The records array must mix non-objects and objects without a valid positive id among the normal
// records. The good ones still number as many as usual: 3 categories, or 5 puzzles in category 2.
TEST_F(PuzzleServerTest, WrongTypedRecordsComeAmongTheGoodOnes) {
    fixture.server().setFault(Endpoint::CategoryList, {FaultKind::WrongTypes});
    fixture.server().setFault(Endpoint::PuzzlePage, {FaultKind::WrongTypes});
    for (const char* target : {"/v1/quorbel/category/list", "/v1/quorbel/puzzle/list/?categoryid=2&page=0&limit=100"}) {
        SCOPED_TRACE(target);
        const json records = getJson(target)["records"];
        std::size_t objects = 0, others = 0, good = 0;
        for (const auto& r : records) {
            if (!r.is_object()) {
                ++others;
                continue;
            }
            ++objects;
            if (r.contains("id") && r["id"].is_number_integer() && r["id"].get<std::int64_t>() > 0) {
                ++good;
                if (r.contains("answers")) {
                    // Inside a good puzzle, the answers array starts with a wrong-typed entry but
                    // still ends with a real answer object.
                    EXPECT_FALSE(r["answers"][0].is_object());
                    EXPECT_TRUE(r["answers"].back().is_object());
                }
            }
        }
        EXPECT_GT(others, 0u);
        EXPECT_GT(objects, good);
        EXPECT_EQ(good, std::string(target).find("category/list") != std::string::npos ? 3u : 5u);
    }
}

// Each of the ten requests carries 60 headers of about 110 bytes, roughly 6.6 KB, well over the
// 2000-byte log bound. The log must trim them to the bound without dropping them all, and keep
// only the last four requests, n=6 to n=9. The per-endpoint count still sees all ten.
TEST(PuzzleServerLimits, KeepsOnlyTheLatestRequestsAndABoundOfTheirHeaders) {
    PuzzleServer::Options options;
    options.requestLogLimit = 4;
    options.headerLogBytes = 2000;
    testsupport::PuzzleServerFixture fixture(testsupport::smallPuzzleData(), options);
    httplib::Client client("127.0.0.1", fixture.server().port());
    httplib::Headers headers;
    for (int i = 0; i < 60; ++i) headers.emplace("X-Filler-" + std::to_string(i), std::string(100, 'h'));
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(client.Get("/v1/quorbel/category/list?n=" + std::to_string(i), headers));

    const auto requests = fixture.server().requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests.front().target, "/v1/quorbel/category/list?n=6");
    EXPECT_EQ(requests.back().target, "/v1/quorbel/category/list?n=9");
    for (const auto& r : requests) {
        std::size_t bytes = 0;
        for (const auto& [key, value] : r.headers) bytes += key.size() + value.size();
        EXPECT_LE(bytes, 2000u);
        EXPECT_FALSE(r.headers.empty());
    }
    EXPECT_EQ(fixture.server().requestCount(Endpoint::CategoryList), 10u);
}

// A head past the cap is answered 431 before it is read, in one header line or in many; heads
// within it are served as before, also after a refusal.
TEST(PuzzleServerLimits, RefusesARequestHeadOverTheCapWith431) {
    // The first two heads fit in 8 KiB; 60 lines of about 110 bytes come to roughly 6.6 KB. Then
    // 200 lines (about 22 KB), four 4000-byte lines (16 KB) and 2000 such lines (8 MB) are over.
    // The final small head shows the connection still works after refusals.
    PuzzleServer::Options options;
    options.maxHeadBytes = 8 * 1024;
    testsupport::PuzzleServerFixture fixture(testsupport::smallPuzzleData(), options);
    httplib::Client client("127.0.0.1", fixture.server().port());
    auto filler = [](int lines, std::size_t length) {
        httplib::Headers headers;
        for (int i = 0; i < lines; ++i) headers.emplace("X-Filler-" + std::to_string(i), std::string(length, 'h'));
        return headers;
    };
    struct Case {
        int lines;
        std::size_t length;
        int status;
    } cases[] = {{1, 100, 200}, {60, 100, 200}, {200, 100, 431}, {4, 4000, 431}, {2000, 4000, 431}, {1, 100, 200}};
    for (const auto& c : cases) {
        auto res = client.Get("/v1/quorbel/category/list", filler(c.lines, c.length));
        ASSERT_TRUE(res) << c.lines << " x " << c.length;
        EXPECT_EQ(res->status, c.status) << c.lines << " x " << c.length;
    }
    // Only the three heads within the cap reached the endpoint and were counted.
    EXPECT_EQ(fixture.server().requestCount(Endpoint::CategoryList), 3u);

    // This fixed path answers a plain identifying line, showing the server still serves normally.
    auto res = client.Get("/mazzolin-puzzle-server");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, "mazzolin puzzle-server\n");
}

// The 100 KiB body is over the 64 KiB cap. It is sent twice: once as a normal multipart post with
// a known length, and once through a content provider with no length, which goes out chunked.
TEST(PuzzleServerLimits, RefusesARequestBodyOverTheCapAndKeepsNothingOfIt) {
    PuzzleServer::Options options;
    options.maxBodyBytes = 64 * 1024;
    testsupport::PuzzleServerFixture fixture(testsupport::smallPuzzleData(), options);
    httplib::Client client("127.0.0.1", fixture.server().port());
    const std::string big(100 * 1024, 'x');

    // The server answers 413 as soon as the body passes the cap and may close the connection
    // while the client is still sending, which the client sees as a failed request: both refuse.
    const auto refused = [](const httplib::Result& res) { return !res || res->status == 413; };

    // With its length announced, and in chunks with none.
    auto res = client.Post("/v1/quorbel/user/save/?", httplib::MultipartFormDataItems{{"uuid", big, "", ""}});
    EXPECT_TRUE(refused(res));
    res = client.Post(
        "/v1/quorbel/user/save/?",
        [&](std::size_t offset, httplib::DataSink& sink) {
            // The whole multipart body goes out in the first call, whose offset is 0; every call
            // then ends the stream.
            if (offset == 0) {
                const std::string head = "--b\r\nContent-Disposition: form-data; name=\"uuid\"\r\n\r\n";
                sink.write(head.data(), head.size());
                sink.write(big.data(), big.size());
                const std::string tail = "\r\n--b--\r\n";
                sink.write(tail.data(), tail.size());
            }
            sink.done();
            return true;
        },
        "multipart/form-data; boundary=b");
    EXPECT_TRUE(refused(res));
    // No partial record may be kept from either refused body.
    EXPECT_TRUE(fixture.server().receivedRecords().empty());

    res = client.Post("/v1/quorbel/user/save/?", httplib::MultipartFormDataItems{{"uuid", "U-1", "", ""}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(fixture.server().receivedRecords().size(), 1u);
}

// printable escapes C0 controls, DEL, the two UTF-8 bytes of a C1 control, and the backslash
// itself as \x5c, so every escape in the output is unambiguous. Other UTF-8, such as © and CJK
// text, is kept as is.
TEST(PuzzleServerLimits, PrintsControlCharactersEscaped) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain 谜语 text", "plain 谜语 text"},
        {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
        {"line\r\nbreak\x7f", "line\\x0d\\x0abreak\\x7f"},
        {"c1 \xc2\x9b" "31m", "c1 \\xc2\\x9b31m"},
        {"back\\slash", "back\\x5cslash"},
        {"\xc2\xa9 stays", "\xc2\xa9 stays"},
    };
    for (const auto& c : cases) EXPECT_EQ(printable(c.in), c.out) << c.out;

    PuzzleServer::Options options;
    options.echoRecords = true;
    options.logRequests = true;
    testsupport::PuzzleServerFixture fixture(testsupport::smallPuzzleData(), options);
    httplib::Client client("127.0.0.1", fixture.server().port());
    std::ostringstream captured;
    // std::cout is pointed at a string buffer to capture what the server echoes and logs.
    auto* old = std::cout.rdbuf(captured.rdbuf());
    auto res = client.Post("/v1/quorbel/user/save/?",
                           httplib::MultipartFormDataItems{{"name\x1b[31m", "value\x1b]0;x\x07", "", ""}});
    // The server prints under its lock: taking it orders its lines before the reading below.
    fixture.server().receivedRecords();
    // The stream is restored before any ASSERT. An early return first would leave std::cout
    // writing into the destroyed string stream.
    std::cout.rdbuf(old);
    ASSERT_TRUE(res);
    // No raw escape byte may reach the console; the part's name and value appear escaped as
    // name=value.
    EXPECT_EQ(captured.str().find('\x1b'), std::string::npos) << captured.str();
    EXPECT_NE(captured.str().find("name\\x1b[31m=value\\x1b]0;x\\x07"), std::string::npos) << captured.str();
}

// The NoAnswer fault holds the request open, so the caller thread stays blocked until stop()
// releases it.
TEST_F(PuzzleServerTest, StopReleasesAHeldConnection) {
    fixture.server().setFault(Endpoint::CategoryList, {FaultKind::NoAnswer});
    std::thread caller([&] { client.Get("/v1/quorbel/category/list"); });
    // Stopping only once the server has seen the request makes sure a connection is actually held
    // when stop() runs.
    ASSERT_TRUE(fixture.server().waitForRequest(Endpoint::CategoryList, 1, 10));
    const auto start = std::chrono::steady_clock::now();
    fixture.server().stop();
    // The thread is joined before the clock is read, so the time covers the whole release of the
    // caller.
    caller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

TEST_F(PuzzleServerTest, ServesPicturesOnASecondPortWhenAsked) {
    PuzzleServer::Options options;
    // A picture port of 0 still asks for a second listener; the check below shows it gets a real
    // positive port.
    options.picturePort = 0;
    testsupport::PuzzleServerFixture withPictures(testsupport::smallPuzzleData(), options);
    ASSERT_GT(withPictures.server().picturePort(), 0);
    EXPECT_EQ(withPictures.server().pictureHost(), "http://127.0.0.1:" + std::to_string(withPictures.server().picturePort()));
    httplib::Client pictures("127.0.0.1", withPictures.server().picturePort());
    auto res = pictures.Get("/images/category/2.png");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    // The picture port serves only pictures; the API answers 404 there.
    res = pictures.Get("/v1/quorbel/category/list");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
}

// What the content of resources/sample-data must satisfy for the server and the game.
TEST(SampleData, LoadsAndHoldsWhatTheGameNeeds) {
    // The test skips when the sample data cannot be loaded, instead of failing.
    auto data = testsupport::samplePuzzleData();
    if (!data) GTEST_SKIP() << "resources/sample-data is not there yet";
    EXPECT_GE(data->categories.size(), 5u);
    EXPECT_GE(data->puzzleCount(), 300u);
    // This test runs its own server on the sample data rather than the fixture's, and start() must
    // succeed before port() is used.
    PuzzleServer server(*data);
    ASSERT_TRUE(server.start());
    httplib::Client client("127.0.0.1", server.port());

    std::set<std::int64_t> ids;
    std::size_t largest = 0;
    for (const auto& category : data->categories) {
        const auto categoryId = category["id"].get<std::int64_t>();
        auto logo = client.Get(category["image"].get<std::string>());
        ASSERT_TRUE(logo);
        EXPECT_EQ(logo->status, 200) << category["image"];
        EXPECT_TRUE(ui::decodeImage(testsupport::toBytes(logo->body))) << category["image"];
        const auto& list = data->puzzles[categoryId];
        largest = std::max(largest, list.size());
        for (const auto& puzzle : list) {
            SCOPED_TRACE(puzzle.dump().substr(0, 80));
            // A failed insert means a puzzle id repeats, in this category or an earlier one.
            EXPECT_TRUE(ids.insert(puzzle["id"].get<std::int64_t>()).second);
            EXPECT_EQ(puzzle["category_id"], categoryId);
            const auto& answers = puzzle["answers"];
            ASSERT_TRUE(answers.is_array());
            EXPECT_GE(answers.size(), 2u);
            EXPECT_LE(answers.size(), 6u);  // a few puzzles offer five or six
            int correct = 0;
            for (const auto& a : answers) {
                // Each answer's correct flag is an integer and the flags are summed, so exactly
                // one answer per puzzle may be marked correct.
                correct += a["correct"].get<int>();
                EXPECT_EQ(a["puzzle_id"], puzzle["id"]);
            }
            EXPECT_EQ(correct, 1);
            EXPECT_FALSE(puzzle["analysis"].get<std::string>().empty());
            const std::string image = puzzle["image"].get<std::string>();
            // An empty image string means the puzzle has no picture; a non-empty one must be
            // served and must decode.
            if (!image.empty()) {
                auto res = client.Get(image);
                ASSERT_TRUE(res);
                EXPECT_EQ(res->status, 200) << image;
                EXPECT_TRUE(ui::decodeImage(testsupport::toBytes(res->body))) << image;
            }
        }
    }
    // At least one category must hold 130 or more puzzles, so paging past the first 100 is
    // exercised with real data.
    EXPECT_GE(largest, 130u);
}

}  // namespace
