// A category list nested deeply: past the nesting limit it is no answer (the toast and the stored
// grid), within it it is kept and read back after a restart; either way nothing else stored is lost.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "data/UserDataBasic.h"
#include "foundation/Log.h"
#include "support/AppHarness.h"

namespace {

using foundation::Value;
using testsupport::AppHarness;

nlohmann::json nestedJson(int levels) {
    nlohmann::json v = "deep";
    for (int i = 0; i < levels; ++i) v = nlohmann::json::array({std::move(v)});
    return v;
}

TEST(NestingAnswerTest, ADeepCategoryListIsNoAnswerAndCostsNothingStored) {
    // The list's object and records array and the record itself take three levels.
    const struct {
        const char* name;
        int fieldLevels;
        bool kept;
    } cases[] = {
        {"a field nested 64 levels", 64, false},
        {"the whole answer at the limit", foundation::kMaxNestingDepth - 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppHarness app;
        ASSERT_TRUE(app.waitForNetwork());
        const Value stored = app.defaultsValue(UDKey::CategoryData);
        ASSERT_TRUE(stored.isDictionary());
        UserDataBasic::setIntValue(77, "probe");

        auto data = testsupport::smallPuzzleData();
        data.categories[0]["x"] = nestedJson(c.fieldLevels);
        app.server().replaceData(data);
        foundation::LogCapture log;
        app.restart();
        ASSERT_TRUE(app.waitForNetwork());
        const Value now = app.defaultsValue(UDKey::CategoryData);
        if (c.kept) {
            EXPECT_EQ(now["records"][0]["x"].nestsWithin(c.fieldLevels), true);
            EXPECT_FALSE(now["records"][0]["x"].nestsWithin(c.fieldLevels - 1));
            EXPECT_TRUE(app.toastMessage().empty());
        } else {
            EXPECT_EQ(now, stored) << "the stored copy is left as it was";
            EXPECT_FALSE(app.toastMessage().empty());
        }

        // The next launch reads every key back.
        app.restart();
        ASSERT_TRUE(app.waitForNetwork());
        EXPECT_EQ(UserDataBasic::getIntValueForKey("probe"), 77);
        EXPECT_EQ(app.defaultsValue(UDKey::CategoryData)["records"].size(), 3u);
        EXPECT_FALSE(log.contains("moved aside"));
        EXPECT_FALSE(log.contains("could not be read"));
    }
}

}  // namespace
