// The text, table and date utilities of MHandle, and how it observes the application.
#include <cmath>

#include <gtest/gtest.h>

#include "Src/Tool/MHandle.h"
#include "data/UserDataBasic.h"
#include "foundation/Calendar.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/UserDefaults.h"
#include "network/AFGetData.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "support/TestEnvironment.h"
#include "ui/Font.h"
#include "ui/TableView.h"

namespace {

class MHandleTest : public testsupport::EnvironmentTest {
protected:
    // Freezes the calendar's clock at a local time, so the date functions under test see a fixed
    // "now".
    void setNow(int year, int month, int day, int hour, int minute, int second = 0) {
        const foundation::Date date = testsupport::localDate(year, month, day, hour, minute, second);
        foundation::calendar::setNowSource([date] { return date; });
    }
};

TEST_F(MHandleTest, DateAndTimeTextHasNoPadding) {
    struct Case {
        int year, month, day, hour, minute;
        const char* text;
    };
    const Case cases[] = {
        {2015, 5, 3, 9, 5, "2015-5-3 9:5"},
        {2015, 12, 31, 23, 59, "2015-12-31 23:59"},
        {2016, 1, 1, 0, 0, "2016-1-1 0:0"},
    };
    for (const auto& c : cases) {
        // Seconds are set to 42 so the expected text also shows that seconds are left out.
        setNow(c.year, c.month, c.day, c.hour, c.minute, 42);
        // Fields are not padded: 9:05 on 3 May 2015 reads "2015-5-3 9:5", not "2015-05-03 09:05".
        EXPECT_EQ(MHandle::sharedInstance().getCurrentDateAndTime(), c.text);
    }
}

TEST_F(MHandleTest, DateComponentsAreTheCurrentMoment) {
    setNow(2015, 5, 3, 9, 5);
    const auto c = MHandle::sharedInstance().getDateDetailInfo();
    EXPECT_EQ(c.year, 2015);
    EXPECT_EQ(c.month, 5);
    EXPECT_EQ(c.day, 3);
    EXPECT_EQ(c.hour, 9);
    EXPECT_EQ(c.minute, 5);
    EXPECT_EQ(c.weekday, 1);  // 3 May 2015 was a Sunday
}

TEST_F(MHandleTest, TextHeightIsTheMeasuredHeightRoundedUp) {
    const std::string texts[] = {"请检查网络设置", "分享成功",
                                 "一段很长很长的提示文字，它在这个宽度里放不下一行，所以会折成两行甚至更多行"};
    // Mixes two system sizes with a named font to cover different font metrics.
    const ui::Font fonts[] = {ui::Font::system(14), ui::Font::system(17), ui::Font("迷你简卡通", 15)};
    for (const auto& text : texts) {
        for (const auto& font : fonts) {
            const ui::Size box{280, 100};
            const float height = MHandle::sharedInstance().getHeightWithText(text, box, font);
            const double exact = ui::textSize(text, font, box).height;
            // Taken together, the three checks require the exact measured height rounded up to a
            // whole number; for example, 16.3 must give 17.
            EXPECT_EQ(height, std::floor(height)) << text;
            EXPECT_GE(height, static_cast<float>(exact)) << text;
            EXPECT_LT(height - exact, 1.0) << text;
        }
    }
}

TEST_F(MHandleTest, TextHeightKeepsWithinTheBound) {
    const std::string text = "一段很长很长的提示文字，它在这个宽度里放不下一行，所以会折成好几行才能放得下";
    const ui::Font font = ui::Font::system(14);
    // A single character gives the height of one line, which serves as the unit for the wrap
    // checks below.
    const float oneLine = MHandle::sharedInstance().getHeightWithText("一", {100, 1000}, font);
    const float unbounded = MHandle::sharedInstance().getHeightWithText(text, {100, 1000}, font);
    const float bounded = MHandle::sharedInstance().getHeightWithText(text, {100, 40}, font);
    // More than two lines proves the text wraps at width 100; the 40-high bound must then cut the
    // height down.
    EXPECT_GT(unbounded, 2 * oneLine);
    EXPECT_LT(bounded, unbounded);
}

class ThreeRows : public ui::TableViewDataSource {
public:
    // Three rows leave most of the 480-point table empty, and a plain table draws extra separators
    // there.
    int numberOfRowsInSection(ui::TableView&, int) override { return 3; }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override {
        return ui::TableViewCell::create("row");
    }
};

TEST_F(MHandleTest, EmptyRowsLoseTheirSeparators) {
    auto table = ui::TableView::create({0, 0, 320, 480});
    auto rows = std::make_shared<ThreeRows>();
    table->setDataSource(rows);
    table->layoutIfNeeded();
    // Separators below the bottom of the last row belong to the empty space; the half-point margin
    // absorbs rounding of the last row's own line.
    const double lastRowBottom = table->rectForRowAtIndexPath(ui::IndexPath::forRow(2)).maxY();
    auto below = [&] {
        int n = 0;
        for (const auto& line : table->separatorLines())
            if (line.y > lastRowBottom + 0.5) ++n;
        return n;
    };
    ASSERT_GT(below(), 0);  // a plain table draws lines through its empty space

    // The table needs a new layout pass after the change before its separators are counted again.
    MHandle::sharedInstance().setExtraCellLineHidden(*table);
    table->layoutIfNeeded();
    EXPECT_EQ(below(), 0);
    EXPECT_EQ(table->separatorLines().size(), 3u);  // the rows keep theirs
    // The hiding is expected to come from a footer view with a clear background.
    ASSERT_TRUE(table->tableFooterView());
    EXPECT_TRUE(table->tableFooterView()->backgroundColor().isClear());
}

// A second activation in one post would show the rating prompt at once: the first asking only
// records the day. Without an application delegate no reward dialog comes into it.
TEST_F(MHandleTest, OneActivationPerNotificationAlsoAfterTheCenterWasEmptied) {
    // Forcing WiFi makes the outcome independent of the machine's connection; the forced status is
    // released at the end.
    auto& network = AFGetData::sharedInstance().networkStateManager();
    network.setForcedStatus(net::NetworkStatus::ReachableViaWiFi);
    foundation::LogCapture log;
    auto& center = foundation::NotificationCenter::defaultCenter();

    // However often sharedInstance is called, it must register only one observer.
    for (int i = 0; i < 3; ++i) MHandle::sharedInstance();
    center.post(ui::kApplicationDidBecomeActive);
    EXPECT_TRUE(foundation::UserDefaults::standard().contains(UDKey::GoToAppStoreFirstRunDate));
    EXPECT_TRUE(ui::AlertView::visibleAlerts().empty()) << "observed once, however often it is asked for";

    // Emptying the center drops MHandle's observer, so the next sharedInstance call is expected to
    // register it again.
    center.reset();
    MHandle::sharedInstance();
    center.post(ui::kApplicationDidBecomeActive);
    // This post finds the first-run date stored earlier, so the rating alert appears.
    EXPECT_EQ(ui::AlertView::visibleAlerts().size(), 1u) << "observed again";

    // Alerts and the forced status are reset so later tests do not inherit them.
    ui::AlertView::dismissAll();
    network.setForcedStatus(std::nullopt);
}

}  // namespace
