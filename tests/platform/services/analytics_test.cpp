/*
 * Checks services::Analytics with a log capture around each test. A second start is counted but
 * does not replace the first call's key, policy or channel. The app key never reaches the log. The
 * event buffer keeps only the newest kEventLimit events and does not log their attribute values.
 */
#include "services/Analytics.h"

#include "foundation/Log.h"
#include "support/TestEnvironment.h"

namespace {

using services::Analytics;

class AnalyticsTest : public testsupport::EnvironmentTest {};

// The first start fixes the key, policy 1 and no channel; the second call's other values are
// ignored, yet startCount is 2 and the log only says it started.
TEST_F(AnalyticsTest, StartsOnceAndKeepsTheKeyOutOfTheLog) {
    foundation::LogCapture log;
    Analytics analytics;
    analytics.start("0123456789abcdef01234567", 1);
    analytics.start("ffffffffffffffffffffffff", 5, "other");
    EXPECT_TRUE(analytics.isStarted());
    EXPECT_EQ(analytics.startCount(), 2);
    EXPECT_EQ(analytics.appKey(), "0123456789abcdef01234567");
    EXPECT_EQ(analytics.reportPolicy(), 1);
    EXPECT_EQ(analytics.channelId(), "");
    EXPECT_TRUE(log.contains("analytics: started"));
    EXPECT_FALSE(log.contains("0123456789abcdef01234567"));
}

TEST_F(AnalyticsTest, KeepsOnlyTheLatestEvents) {
    foundation::LogCapture log;
    Analytics analytics;
    // Three more events than the limit are recorded, as e0 to e(kEventLimit+2); the three oldest
    // drop out, so the buffer begins at e3.
    for (std::size_t i = 0; i < Analytics::kEventLimit + 3; ++i)
        analytics.event("e" + std::to_string(i), foundation::Value::Dictionary{{"player", "secret name"}});
    const auto events = analytics.events();
    ASSERT_EQ(events.size(), Analytics::kEventLimit);
    EXPECT_EQ(events.front().name, "e3");
    // The attribute is kept in the event, but the check below expects its value nowhere in the
    // log.
    EXPECT_EQ(events.back().attributes["player"].asString(), "secret name");
    EXPECT_FALSE(log.contains("secret name"));
}

}  // namespace
