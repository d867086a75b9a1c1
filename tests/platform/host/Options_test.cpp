/*
 * Checks host::parseOptions, usageText and runMain. A table of command lines must either parse or
 * fail with an error that names the offending option or value. A full command line must yield each
 * value, and an empty one the defaults. The help text must name every option, several devices and
 * the keys. runMain must answer help and version with exit code 0 and bad command lines with 2, in
 * each case without making the app.
 */
#include <gtest/gtest.h>

#include "host/Host.h"
#include "host/Options.h"

namespace {

struct Case {
    const char* name;
    std::vector<std::string> args;
    bool ok;
    const char* errorMentions;  // for bad command lines: the option or value the error names
};

// gtest uses PrintTo to show a Case in failure messages, so a failing case is named rather than
// dumped as bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class OptionsCases : public ::testing::TestWithParam<Case> {};

TEST_P(OptionsCases, ParsesOrNamesTheFault) {
    const Case& c = GetParam();
    auto result = host::parseOptions(c.args);
    // Streams the parser's error so that a wrong verdict shows its message.
    EXPECT_EQ(result.ok(), c.ok) << result.error;
    if (!c.ok) {
        // The error must contain the named option or value; for example "--quit-after 2s" must
        // mention "2s".
        EXPECT_NE(result.error.find(c.errorMentions), std::string::npos) << result.error;
    }
}

// The name generator turns each Case's name into the test's suffix, so each name must be a valid
// gtest identifier, which is why the names are written in camelCase.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, OptionsCases,
    ::testing::Values(Case{"nothing", {}, true, ""},
                      Case{"everything", {"--home", "/tmp/h", "--device", "tablet7", "--headless", "--screenshot",
                                          "shot.png", "--quit-after", "2.5"},
                           true, ""},
                      Case{"joinedValues", {"--device=phone6p", "--quit-after=0"}, true, ""},
                      Case{"unknownOption", {"--fullscreen"}, false, "--fullscreen"},
                      Case{"singleDash", {"-h"}, false, "-h"},
                      Case{"strayArgument", {"--headless", "extra"}, false, "extra"},
                      Case{"missingValue", {"--device"}, false, "--device"},
                      Case{"unknownDevice", {"--device", "watch"}, false, "watch"},
                      Case{"negativeSeconds", {"--quit-after", "-1"}, false, "--quit-after"},
                      Case{"wordForSeconds", {"--quit-after", "soon"}, false, "soon"},
                      Case{"trailingJunk", {"--quit-after", "2s"}, false, "2s"},
                      Case{"notANumber", {"--quit-after", "nan"}, false, "nan"},
                      Case{"emptyHome", {"--home="}, false, "--home"},
                      Case{"emptyScreenshot", {"--screenshot", ""}, false, "--screenshot"},
                      Case{"valueOnFlag", {"--headless=yes"}, false, "--headless"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(Options, ReadsEveryValue) {
    auto result = host::parseOptions({"--home", "/tmp/h", "--device", "tablet7", "--headless", "--screenshot",
                                      "shot.png", "--quit-after", "2.5", "--help", "--version"});
    ASSERT_TRUE(result.ok()) << result.error;
    const auto& o = *result.options;
    EXPECT_EQ(o.home, std::filesystem::path("/tmp/h"));
    EXPECT_EQ(o.device, "tablet7");
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.screenshot, std::filesystem::path("shot.png"));
    ASSERT_TRUE(o.quitAfter);
    EXPECT_DOUBLE_EQ(*o.quitAfter, 2.5);
    EXPECT_TRUE(o.help);
    EXPECT_TRUE(o.version);

    // An empty command line gives the defaults: the phone device, a window, and no time limit.
    auto defaults = host::parseOptions(std::vector<std::string>{});
    EXPECT_EQ(defaults.options->device, "phone");
    EXPECT_FALSE(defaults.options->headless);
    EXPECT_FALSE(defaults.options->quitAfter);
}

TEST(Options, HelpListsDevicesAndKeys) {
    // The needles "H " and "N " need the capital letter followed by a space, so a capital H or N
    // inside a longer word does not count as the key being listed.
    const std::string text = host::usageText("game");
    for (const char* needle : {"--home", "--device", "--headless", "--screenshot", "--quit-after", "--version",
                               "phone5", "tablet7", "Esc", "H ", "N "})
        EXPECT_NE(text.find(needle), std::string::npos) << needle;
}

struct MainCase {
    std::vector<const char*> argv;
    int exitCode;
    const char* out;
    const char* err;
};

TEST(Options, MainAnswersHelpVersionAndBadCommandLines) {
    const host::AppInfo info{"testapp", "Test App", "3.1.4", {}};
    const std::vector<MainCase> cases = {
        {{"testapp", "--help"}, 0, "Usage: testapp", ""},
        {{"testapp", "--version"}, 0, "Test App 3.1.4", ""},
        {{"testapp", "--bogus"}, 2, "", "unknown option '--bogus'"},
        {{"testapp", "--quit-after", "x"}, 2, "", "--quit-after"},
    };
    for (const auto& c : cases) {
        std::vector<char*> argv;
        // runMain takes char** like main, so the string literals are passed through const_cast.
        for (const char* a : c.argv) argv.push_back(const_cast<char*>(a));
        bool made = false;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        // The factory only records that it was called and returns an empty pointer; every case
        // here must exit before an app is made.
        const int code = host::runMain(int(argv.size()), argv.data(), info, [&made] {
            made = true;
            return std::shared_ptr<ui::ApplicationDelegate>();
        });
        const std::string out = ::testing::internal::GetCapturedStdout();
        const std::string err = ::testing::internal::GetCapturedStderr();
        // The first argument after the program name identifies the case in a failure.
        EXPECT_EQ(code, c.exitCode) << c.argv[1];
        EXPECT_NE(out.find(c.out), std::string::npos) << out;
        EXPECT_NE(err.find(c.err), std::string::npos) << err;
        EXPECT_FALSE(made) << "no app runs for " << c.argv[1];
    }
}

}  // namespace
