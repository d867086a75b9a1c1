/*
 * Checks the pure helpers behind outgoing requests: the User-Agent and Accept-Language headers,
 * locale-to-language mapping, multipart field names, and URL splitting and encoding.
 */
#include <gtest/gtest.h>

#include "net/ClientInfo.h"
#include "net/MultipartForm.h"
#include "net/Url.h"

namespace {

TEST(ClientInfo, UserAgentNamesTheProgramAndTheDevice) {
    net::ClientInfo info;  // the built-in values
    // The scale prints with two decimals, so 3 becomes "3.00".
    EXPECT_EQ(net::userAgentHeader(info), "Mazzolin/1.0 (iPhone; iOS 8.4; Scale/2.00)");
    info.screenScale = 3;
    info.deviceModel = "iPad";
    EXPECT_EQ(net::userAgentHeader(info), "Mazzolin/1.0 (iPad; iOS 8.4; Scale/3.00)");
}

TEST(ClientInfo, AcceptLanguageLowersTheQualityByATenthForAtMostSix) {
    EXPECT_EQ(net::acceptLanguageHeader({"zh-Hans", "en"}), "zh-Hans;q=1, en;q=0.9");
    // Of eight languages only six are kept (quality 1 down to 0.5), so g and h are dropped.
    EXPECT_EQ(net::acceptLanguageHeader({"a", "b", "c", "d", "e", "f", "g", "h"}),
              "a;q=1, b;q=0.9, c;q=0.8, d;q=0.7, e;q=0.6, f;q=0.5");
    EXPECT_EQ(net::acceptLanguageHeader({}), "");
}

TEST(ClientInfo, LanguagesComeFromTheLocaleVariables) {
    // LANGUAGE, a colon-separated list, wins over LANG; "C", "POSIX" or nothing yields "en", and
    // an entry like "../x" is dropped.
    struct Case {
        std::string language, lang;
        std::vector<std::string> expected;
    } cases[] = {
        {"", "zh_CN.UTF-8", {"zh-Hans"}},
        {"zh_TW:en_US:zh_CN", "en_GB.UTF-8", {"zh-Hant", "en", "zh-Hans"}},
        {"", "C.UTF-8", {"en"}},
        {"", "", {"en"}},
        {"fr_FR@euro", "POSIX", {"fr"}},
        {"../x:de", "de_DE", {"de"}},
    };
    for (const auto& c : cases) EXPECT_EQ(net::languagesFrom(c.language, c.lang), c.expected) << c.language << "|" << c.lang;
}

TEST(MultipartForm, QuotesCannotBreakOutOfAPartHeader) {
    net::MultipartForm form("XyZ");
    form.appendText("a\"b\r\nX-Evil: 1", "v");
    const auto bytes = form.encode();
    const std::string text(bytes.begin(), bytes.end());
    // The quote, CR and LF in the name become %22, %0D and %0A, so the name cannot end early or
    // start a new header line.
    EXPECT_EQ(text,
              "--XyZ\r\nContent-Disposition: form-data; name=\"a%22b%0D%0AX-Evil: 1\"\r\n\r\nv\r\n--XyZ--\r\n");
    EXPECT_EQ(form.contentType(), "multipart/form-data; boundary=XyZ");
}

TEST(Url, TakesApartAbsoluteHttpUrlsOnly) {
    auto parts = net::parseUrl("http://127.0.0.1:3838/v1/quorbel/puzzle/list/?categoryid=1");
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->host, "127.0.0.1");
    EXPECT_EQ(parts->port, 3838);
    EXPECT_EQ(parts->path, "/v1/quorbel/puzzle/list/");
    EXPECT_EQ(parts->query, "categoryid=1");
    // Brackets around an IPv6 host are stripped.
    EXPECT_EQ(net::parseUrl("http://[::1]/a")->host, "::1");
    EXPECT_EQ(net::parseUrl("http://example.org")->port, 80);
    // Rejected: empty, no scheme, a non-http scheme, no host, a relative path.
    for (const char* bad : {"", "abcdefghij", "ftp://h/x", "http://", "/images/a.png"}) EXPECT_FALSE(net::parseUrl(bad)) << bad;
    // "é" is encoded as its UTF-8 bytes, C3 A9; "/" is encoded too.
    EXPECT_EQ(net::percentEncode("1&page=9 x/é"), "1%26page%3D9%20x%2F%C3%A9");
}

}  // namespace
