/*
 * Checks services::Push. Registration hands its device token to onDeviceToken on a later turn of
 * the main loop, and the token stays the same across clients of one installation, kept in an
 * owner-only file under the data directory. Tag and alias requests, including refused ones, are
 * answered on the main loop. Answers for a destroyed client are dropped. setup needs a readable
 * bundled PushConfig with a string appKey. Neither the key nor the token may appear in the log.
 */
#include "services/Push.h"

#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/Resources.h"
#include "foundation/RunLoop.h"
#include "support/TestEnvironment.h"

#include <sys/stat.h>

#include <fstream>
#include <regex>

namespace {

using foundation::Bytes;
using services::Push;

class PushTest : public testsupport::EnvironmentTest {
protected:
    // Runs everything queued on the main loop; the client posts its tokens and answers there, so
    // the tests check after this.
    static void drain() { foundation::RunLoop::main().drain(); }
    // The tokens handed to the app, collected from one client.
    static std::shared_ptr<std::vector<Bytes>> collectTokens(Push& push) {
        auto tokens = std::make_shared<std::vector<Bytes>>();
        push.onDeviceToken = [tokens](const Bytes& token) { tokens->push_back(token); };
        return tokens;
    }
};

TEST_F(PushTest, RegistrationHandsOverOneStableTokenLater) {
    auto push = Push::create();
    const auto tokens = collectTokens(*push);
    push->registerForRemoteNotificationTypes(Push::Badge | Push::Sound | Push::Alert);
    // The three flags together equal 7, the raw value the second client passes below.
    EXPECT_EQ(push->registeredTypes(), 7);
    EXPECT_TRUE(tokens->empty()) << "the token arrives on the main loop, not during the call";
    drain();
    ASSERT_EQ(tokens->size(), 1u);
    // 32 bytes is the expected token length.
    EXPECT_EQ(tokens->front().size(), 32u);

    // Another run of the same installation gets the same token; the file is the owner's only.
    auto later = Push::create();
    const auto laterTokens = collectTokens(*later);
    later->registerForRemoteNotificationTypes(7);
    drain();
    ASSERT_EQ(laterTokens->size(), 1u);
    EXPECT_EQ(laterTokens->front(), tokens->front());
    struct stat info {};
    // Masking the mode with 0777 keeps only the permission bits; 0600 means read and write for the
    // owner and nothing for anyone else.
    ASSERT_EQ(::stat((foundation::paths::dataDir() / "push-device-token").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A new installation gets a new one.
    testsupport::TempDir otherHome;
    // Pointing the paths at a fresh home leaves no stored token, so installationToken yields one
    // that differs from the first installation's.
    foundation::paths::configure("mazzolin", otherHome.path());
    EXPECT_NE(Push::installationToken(), tokens->front());
}

// setup comes first so that setTags is accepted rather than refused. The client is then destroyed
// before the drain, so the queued token and the tag answer must both be dropped.
TEST_F(PushTest, NoTokenOrTagResultReachesAClientThatHasGone) {
    auto push = Push::create();
    const auto tokens = collectTokens(*push);
    push->setup({});
    bool called = false;
    push->registerForRemoteNotificationTypes(7);
    push->setTags({}, "20240101", [&called](int, const std::set<std::string>&, const std::string&) { called = true; });
    push.reset();
    drain();
    EXPECT_TRUE(tokens->empty());
    EXPECT_FALSE(called);
}

TEST_F(PushTest, TagsAndAliasAnswerOnTheMainLoop) {
    auto push = Push::create();
    struct Answer {
        int code;
        std::set<std::string> tags;
        std::string alias;
    };
    std::vector<Answer> answers;
    auto callback = [&answers](int code, const std::set<std::string>& tags, const std::string& alias) {
        answers.push_back({code, tags, alias});
    };

    // The request sent before setup is still answered, with NotSetUp and its alias echoed back, in
    // order ahead of the accepted one.
    push->setTags({"a"}, "early", callback);  // before set-up: refused
    push->setup(foundation::Value::Dictionary{{"launch", true}});
    push->setTags({}, "20240229", callback);
    // Neither answer arrives during the calls, not even the refusal.
    EXPECT_TRUE(answers.empty());
    drain();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].code, Push::NotSetUp);
    EXPECT_EQ(answers[0].alias, "early");
    EXPECT_EQ(answers[1].code, Push::Ok);
    EXPECT_TRUE(answers[1].tags.empty());
    EXPECT_EQ(answers[1].alias, "20240229");
    EXPECT_EQ(push->lastAlias(), "20240229");
    EXPECT_TRUE(push->lastTags().empty());
}

// Two setup calls count as two and keep the options. The app key read from the bundled config must
// be exactly 24 lowercase hex characters.
TEST_F(PushTest, SetupReadsTheBundledConfigAndKeepsTheKeyOutOfTheLog) {
    foundation::LogCapture log;
    auto push = Push::create();
    const foundation::Value options = foundation::Value::Dictionary{{"remote", foundation::Value::Dictionary{}}};
    push->setup(options);
    push->setup(options);
    EXPECT_TRUE(push->isConfigured());
    EXPECT_EQ(push->setupCount(), 2);
    EXPECT_EQ(push->launchOptions(), options);
    EXPECT_TRUE(std::regex_match(push->appKey(), std::regex("[0-9a-f]{24}"))) << push->appKey();

    // The token is 32 bytes of 0xab, so any hex dump of it would contain "abab"; the log must hold
    // no such text.
    const Bytes token(32, 0xab);
    push->registerDeviceToken(token);
    push->handleRemoteNotification(foundation::Value::Dictionary{{"aps", "hello"}});
    EXPECT_EQ(push->registeredToken(), token);
    ASSERT_EQ(push->notifications().size(), 1u);
    EXPECT_FALSE(log.contains(push->appKey()));
    EXPECT_FALSE(log.contains("abab"));
}

// Four cases share one bundle directory: no file, text that is not JSON, JSON without appKey, and
// an appKey that is not a string. Each leaves the client unconfigured and logs a line naming
// PushConfig. The first case writes nothing, and each later case overwrites the file.
TEST_F(PushTest, AMissingOrBrokenConfigLeavesTheClientOff) {
    testsupport::TempDir bundle;
    foundation::resources::setRoot(bundle.path());
    for (const char* content : {static_cast<const char*>(nullptr), "{ not json", R"({"channel": "x"})", R"({"appKey": 5})"}) {
        if (content) std::ofstream(bundle.path() / "PushConfig") << content;
        foundation::LogCapture log;
        auto push = Push::create();
        push->setup({});
        EXPECT_FALSE(push->isConfigured()) << (content ? content : "(no file)");
        EXPECT_TRUE(log.contains("push: PushConfig"));
    }
}

}  // namespace
