/*
 * These tests cover the history store, a singleton that writes pages of puzzle records into a
 * "history" table and reads them back, either per category or as favourites. Each row is keyed by
 * the category id followed by the puzzle id, read as one integer. When two pairs join to the same
 * digits, the later pair gets a negative key of its own. Rows come back as dictionaries, which
 * PuzzleObjManager turns into PuzzleObj objects through the fixture's helpers. The player's state
 * (submission type, played flag, collect flag and time) must survive a rewrite of the same page,
 * and text that does not fit a category or id must never reach or change a statement.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "data/ConvertToNSData.h"
#include "data/FMDBManager.h"
#include "data/HistoryObjManager.h"
#include "data/PuzzleObjManager.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "network/AFGetData.h"
#include "network/PuzzleServerProtocol.h"
#include "support/DbTestSupport.h"
#include "support/PuzzleServerFixture.h"

using foundation::LogCapture;
using foundation::Value;
using testsupport::puzzlePage;
using testsupport::puzzleRecord;

namespace {

// The fixture wraps the two singletons so that each test reads as calls on the history store and
// checks on converted puzzles.
class HistoryTest : public testsupport::DbTest {
protected:
    HistoryObjManager& history() { return HistoryObjManager::sharedInstance(); }

    // Converts the stored rows of one category into objects, in the order the tests expect:
    // ascending numeric puzzle id.
    PuzzleObjArray puzzles(const std::string& categoryId) {
        return PuzzleObjManager::sharedInstance().convertToObjArrayWithDictArray(
            history().getCurrentPuzzleWithCategoryId(categoryId));
    }

    // Collects puzzle ids in array order, so one comparison checks both which rows came back and
    // their order.
    static std::vector<std::string> ids(const PuzzleObjArray& puzzles) {
        std::vector<std::string> out;
        for (const auto& p : puzzles) out.push_back(p->puzzleId);
        return out;
    }

    // Linear search by puzzle id that returns nullptr when the id is absent, so a caller that
    // dereferences the result must be sure the id is stored.
    static std::shared_ptr<PuzzleObj> find(const PuzzleObjArray& puzzles, const std::string& id) {
        for (const auto& p : puzzles)
            if (p->puzzleId == id) return p;
        return nullptr;
    }

    // Counts rows across all categories, which shows whether a rewrite updated rows in place or
    // added new ones.
    std::int32_t rowCount() { return FMDBManager::sharedInstance().getCountsOfDataWithTableName("history"); }
};

TEST_F(HistoryTest, FirstUseCreatesTheTableAndAnEmptyCategoryHasNothing) {
    LogCapture log;
    // The first call to the singleton creates the table, which is why the log line is captured
    // around this call.
    history();
    EXPECT_TRUE(log.contains("create success"));
    EXPECT_EQ(FMDBManager::sharedInstance().showColumnsNameWithTableName("history").size(), 14u);
    const auto columns = FMDBManager::sharedInstance().selectWithSQLString("PRAGMA table_info(history)");
    const auto key = std::find_if(columns.begin(), columns.end(), [](const Value& c) { return c["name"] == Value("only_id"); });
    ASSERT_NE(key, columns.end());
    EXPECT_EQ((*key)["type"], Value("INTEGER"));  // "INTEGER PRIMARY KEY": the row key itself
    EXPECT_EQ((*key)["pk"], Value(1));
    // A category with no rows gives an empty array and a played count of zero, not a failure.
    EXPECT_TRUE(history().getCurrentPuzzleWithCategoryId("5").empty());
    EXPECT_EQ(history().getHasPlayedPuzzleNumberWithCategoryId("5"), 0);
    EXPECT_TRUE(history().getCollectArray().empty());
}

TEST_F(HistoryTest, PageWriteStoresEveryRecordWithItsAnswers) {
    LogCapture log;
    // The ids are out of order, so the order check further down shows that reading sorts by
    // numeric id.
    ASSERT_TRUE(history().savePageRecords(puzzlePage({30, 4, 17, 200, 9}), "5"));

    const auto rows = history().getCurrentPuzzleWithCategoryId("5");
    ASSERT_EQ(rows.size(), 5u);
    for (const auto& row : rows) {
        SCOPED_TRACE(row["id"].description());
        EXPECT_EQ(row["actual_category_id"], Value("5"));
        // The key is the category text followed by the puzzle id text. For example, category "5"
        // and puzzle 30 give 530.
        EXPECT_EQ(row["only_id"].description(), "5" + row["id"].description());
        EXPECT_TRUE(row["answers"].isData());
        // The state columns start as empty text, not as zero or NULL, until the player acts.
        for (const char* state : {"isPlayed", "type", "isCollect", "collect_time"}) EXPECT_EQ(row[state], Value("")) << state;
        // category_id keeps the value carried in the record (3 in the test page), while
        // actual_category_id holds the category the page was saved under.
        EXPECT_EQ(row["category_id"], Value(3));
    }
    const auto converted = PuzzleObjManager::sharedInstance().convertToObjArrayWithDictArray(rows);
    EXPECT_EQ(ids(converted), (std::vector<std::string>{"4", "9", "17", "30", "200"}));
    const auto puzzle = find(converted, "30");
    ASSERT_EQ(puzzle->answersArray.size(), 3u);
    EXPECT_EQ(puzzle->answersArray[1]->answer, "答案 1");
    EXPECT_TRUE(puzzle->answersArray[1]->isCorrect);
    // A record with a picture path gets the picture host prefixed. Record 9 has no picture and
    // reads back as an empty string.
    EXPECT_EQ(puzzle->imageSrc, std::string(testsupport::kTestPictureHost) + "/pics/30.png");
    EXPECT_EQ(find(converted, "9")->imageSrc, "");
    EXPECT_EQ(puzzle->categoryId, "5");
    EXPECT_EQ(puzzle->onlyId, "530");

    // The store's own lines for each record: a new row, its answers, its category.
    EXPECT_EQ(log.count("insert success"), 5u);
    EXPECT_EQ(log.count("updateSuccess"), 10u);
    EXPECT_EQ(log.count("error"), 0u);
}

TEST_F(HistoryTest, WritingAPageAgainKeepsThePlayersState) {
    ASSERT_TRUE(history().savePageRecords(puzzlePage({1, 2, 3, 4}), "5"));
    auto before = puzzles("5");
    // Puzzle 1 gets submission type 1 and is played, and puzzle 2 gets type 2 through the
    // id-and-category form. Puzzle 3 is played with no submission, so its type stays at the
    // default. Puzzle 4 is only collected, which gives a played count of 3.
    history().recordSubmission(before[0]->onlyId, 1);
    history().markPlayed(before[0]->onlyId);
    history().recordSubmission(before[1]->onlyId, 2);
    history().markPlayed("2", "5");  // the phone screen's form
    history().markPlayed(before[2]->onlyId);
    history().setCollect(before[3]->onlyId, true, "2015-05-03 09:05:00");
    EXPECT_EQ(history().getHasPlayedPuzzleNumberWithCategoryId("5"), 3);

    Value again = puzzlePage({1, 2, 3, 4, 5});
    // The rewrite changes the first record's title and adds puzzle 5, so content must update while
    // state stays.
    again.mutableArray()[0].set("title", "Rewritten");
    ASSERT_TRUE(history().savePageRecords(again, "5"));
    const auto after = puzzles("5");
    ASSERT_EQ(after.size(), 5u);
    // Five rows, not nine, so the four existing pairs were updated in place.
    EXPECT_EQ(rowCount(), 5);
    EXPECT_EQ(after[0]->title, "Rewritten");
    EXPECT_EQ(after[0]->type, 1);
    EXPECT_TRUE(after[0]->isPlayed);
    EXPECT_EQ(after[1]->type, 2);
    EXPECT_TRUE(after[1]->isPlayed);
    // A played puzzle with no recorded submission reads back as type 0.
    EXPECT_EQ(after[2]->type, 0);
    EXPECT_TRUE(after[2]->isPlayed);
    EXPECT_TRUE(after[3]->isCollect);
    EXPECT_EQ(after[3]->collectTime, "2015-05-03 09:05:00");
    EXPECT_FALSE(after[4]->isPlayed);
    EXPECT_EQ(after[0]->answersArray.size(), 3u);
    EXPECT_EQ(history().getHasPlayedPuzzleNumberWithCategoryId("5"), 3);
}

// The same puzzle saved under two categories gets two keys, 542 and 742, and marking it played in
// category 7 leaves category 5's row untouched.
TEST_F(HistoryTest, OnePuzzleInTwoCategoriesHasTwoRows) {
    ASSERT_TRUE(history().savePageRecords(puzzlePage({42}), "5"));
    ASSERT_TRUE(history().savePageRecords(puzzlePage({42}), "7"));
    history().markPlayed("42", "7");
    const auto five = puzzles("5");
    const auto seven = puzzles("7");
    ASSERT_EQ(five.size(), 1u);
    ASSERT_EQ(seven.size(), 1u);
    EXPECT_EQ(five[0]->onlyId, "542");
    EXPECT_EQ(seven[0]->onlyId, "742");
    EXPECT_FALSE(five[0]->isPlayed);
    EXPECT_TRUE(seven[0]->isPlayed);
}

TEST_F(HistoryTest, FavouritesComeBackInKeyOrderAndKeepTheirTime) {
    ASSERT_TRUE(history().savePageRecords(puzzlePage({123}), "5"));
    ASSERT_TRUE(history().savePageRecords(puzzlePage({7}), "12"));
    // Puzzle 123 in category 5 gives key 5123, and puzzle 7 in category 12 gives key 127.
    history().setCollect("5123", true, "2015-05-03 09:05:00");
    history().setCollect("127", true, "2015-05-04 10:00:00");

    auto favourites = PuzzleObjManager::sharedInstance().convertToObjArrayWithDictArray(history().getCollectArray());
    ASSERT_EQ(favourites.size(), 2u);
    // Favourites come back ordered by numeric key, so 127 comes before 5123 even though 5123 was
    // collected first.
    EXPECT_EQ(favourites[0]->onlyId, "127");
    EXPECT_EQ(favourites[1]->onlyId, "5123");
    EXPECT_EQ(favourites[1]->collectTime, "2015-05-03 09:05:00");

    // Clearing the flag drops the row from favourites, and the time passed with false is not
    // stored. The earlier collect time stays on the row.
    history().setCollect("5123", false, "ignored");
    favourites = PuzzleObjManager::sharedInstance().convertToObjArrayWithDictArray(history().getCollectArray());
    ASSERT_EQ(favourites.size(), 1u);
    EXPECT_EQ(favourites[0]->onlyId, "127");
    const auto removed = puzzles("5");
    EXPECT_FALSE(removed[0]->isCollect);
    EXPECT_EQ(removed[0]->collectTime, "2015-05-03 09:05:00");
}

TEST_F(HistoryTest, PairsWhoseDigitsJoinAlikeKeepSeparateRows) {
    // Category 1 with puzzle 23 and category 12 with puzzle 3 both join to 123.
    ASSERT_TRUE(history().savePageRecords(puzzlePage({23}), "1"));
    // Puzzles 5 and 1 join to 125 and 121 and do not clash. Puzzle 3 joins to 123, which category
    // 1 already holds.
    ASSERT_TRUE(history().savePageRecords(puzzlePage({5, 3, 1}), "12"));
    ASSERT_TRUE(history().savePageRecords(puzzlePage({345}), "12"));
    // Five rows: one in category 1 and four in category 12.
    EXPECT_EQ(rowCount(), 5);

    const auto one = puzzles("1");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0]->onlyId, "123");  // first come keeps the joined key
    auto twelve = puzzles("12");
    // The moved row, with its negative key, still sorts by puzzle id among the others.
    EXPECT_EQ(ids(twelve), (std::vector<std::string>{"1", "3", "5", "345"}));
    EXPECT_EQ(find(twelve, "345")->onlyId, "12345");
    const std::string movedKey = find(twelve, "3")->onlyId;
    EXPECT_LT(std::stoll(movedKey), 0);

    // State goes onto both colliding rows: a submission on category 1's row, and a collect and a
    // played mark on category 12's row. A rewrite that mixed them up would show in the checks
    // below.
    history().recordSubmission(one[0]->onlyId, 1);
    history().setCollect(movedKey, true, "t");
    history().markPlayed("3", "12");
    // Both pages again: each pair finds its own row and keeps its state.
    ASSERT_TRUE(history().savePageRecords(puzzlePage({23}), "1"));
    // The page comes back in a different order, yet each pair finds its own row and no row is
    // added.
    ASSERT_TRUE(history().savePageRecords(puzzlePage({1, 3, 5}), "12"));
    EXPECT_EQ(rowCount(), 5);
    const auto oneAgain = puzzles("1");
    EXPECT_EQ(oneAgain[0]->type, 1);
    // Category 1's row must not pick up the collect flag set on category 12's row.
    EXPECT_FALSE(oneAgain[0]->isCollect);
    twelve = puzzles("12");
    const auto three = find(twelve, "3");
    EXPECT_EQ(three->onlyId, movedKey);
    EXPECT_EQ(three->type, 0);
    EXPECT_TRUE(three->isCollect);
    EXPECT_TRUE(three->isPlayed);
    EXPECT_EQ(history().getHasPlayedPuzzleNumberWithCategoryId("12"), 1);

    // A further collision takes a key of its own.
    ASSERT_TRUE(history().savePageRecords(puzzlePage({2345}), "1"));  // 12345 is taken
    const auto moved2 = find(puzzles("1"), "2345");
    EXPECT_LT(std::stoll(moved2->onlyId), 0);
    EXPECT_NE(moved2->onlyId, movedKey);

    // There is no key for a category with a leading zero, for a negative puzzle id, or for a pair
    // whose join is twenty digits, more than the largest signed 64-bit integer. Category "0" with
    // puzzle 8 joins to "08", which gives 8.
    EXPECT_FALSE(history().onlyIdForPuzzle("012", Value(3)));
    EXPECT_FALSE(history().onlyIdForPuzzle("12", Value(-3)));
    EXPECT_FALSE(history().onlyIdForPuzzle("1234567890", Value(1234567890LL)));
    EXPECT_EQ(history().onlyIdForPuzzle("0", Value(8)), 8);
}

TEST_F(HistoryTest, ALongPageWithSeveralCollisionsKeepsEveryPairApart) {
    // Category 1 holds keys 123 and 124, which category 12's puzzles 3 and 4 join to as well.
    ASSERT_TRUE(history().savePageRecords(puzzlePage({23, 24}), "1"));  // keys 123 and 124
    // Category 12: puzzles 3 and 4 join to the same keys. They come late in a page of more
    // than a hundred records, and the last record repeats one already written.
    std::vector<long long> ids;
    // Ids 5 to 150 make 146 records, and adding 3 and 4 gives 148 pairs. The repeated 150 adds no
    // row.
    for (long long id = 5; id <= 150; ++id) ids.push_back(id);
    ids.insert(ids.end(), {3, 4, 150});
    // The second round writes the same page again, which shows that collided pairs find their
    // moved rows rather than taking further keys.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(history().savePageRecords(puzzlePage(ids), "12"));
        EXPECT_EQ(rowCount(), 2 + 148);
        const auto one = puzzles("1");
        ASSERT_EQ(one.size(), 2u);
        EXPECT_EQ(one[0]->onlyId, "123");
        EXPECT_EQ(one[1]->onlyId, "124");
        const auto twelve = puzzles("12");
        ASSERT_EQ(twelve.size(), 148u);
        const auto three = find(twelve, "3"), four = find(twelve, "4");
        ASSERT_TRUE(three && four);
        EXPECT_LT(std::stoll(three->onlyId), 0);
        EXPECT_LT(std::stoll(four->onlyId), 0);
        EXPECT_NE(three->onlyId, four->onlyId);
        EXPECT_EQ(find(twelve, "150")->onlyId, "12150");
    }
}

TEST_F(HistoryTest, OutsideTextNeverChangesTheStatements) {
    ASSERT_TRUE(history().savePageRecords(puzzlePage({1, 2}), "5"));
    ASSERT_TRUE(history().savePageRecords(puzzlePage({1}), "6"));
    // Each text holds quotes or SQL fragments, and none may change a statement or match an
    // existing row.
    const std::vector<std::string> hostile = {"1 or 1=1", "5'; drop table history; --", "it's \"quoted\"", "5 or 1"};
    LogCapture log;
    for (const auto& text : hostile) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(history().getCurrentPuzzleWithCategoryId(text).empty());
        EXPECT_EQ(history().getHasPlayedPuzzleNumberWithCategoryId(text), 0);
        // A category that is not plain digits is refused for the whole page.
        EXPECT_FALSE(history().savePageRecords(puzzlePage({3}), text));
        history().recordSubmission(text, 2);
        history().markPlayed(text);
        history().markPlayed(text, text);
        history().markPlayed("1", text);
        history().setCollect(text, true, text);
        // A record whose id is outside text is skipped; the rest of its page is stored.
        Value page = puzzlePage({7, 8});
        // The first record's id is replaced by the text, so only puzzle 8 of this page can be
        // stored.
        page.mutableArray()[0].set("id", text);
        EXPECT_TRUE(history().savePageRecords(page, "9"));
    }
    // Four rows: two in category 5, one in category 6 and one in category 9. The repeated page
    // adds nothing after the first loop.
    EXPECT_EQ(rowCount(), 4);
    EXPECT_EQ(ids(puzzles("9")), std::vector<std::string>{"8"});
    for (const auto& category : {"5", "6", "9"}) {
        for (const auto& p : puzzles(category)) {
            EXPECT_EQ(p->type, 0);
            EXPECT_FALSE(p->isPlayed);
            EXPECT_FALSE(p->isCollect);
        }
    }
    // One insert error is logged for each text.
    EXPECT_EQ(log.count("insert error"), hostile.size());
}

TEST_F(HistoryTest, APageWithRecordsAndAnswersThatAreNotObjectsKeepsTheRest) {
    testsupport::PuzzleServerFixture server;
    server.pointGameHere();
    // With this fault, the server's page mixes in records and answers that are not objects.
    server.server().setFault(puzzleserver::Endpoint::PuzzlePage, {puzzleserver::FaultKind::WrongTypes});
    Value page;
    bool done = false;
    AFGetData::sharedInstance().startGet(PuzzleServerProtocol::puzzlePageUrl("2", 0), true,
                                         [&](const Value& result, bool success) {
                                             EXPECT_TRUE(success);
                                             page = result;
                                             done = true;
                                         });
    // The completion runs on the main run loop, so the loop is pumped until it fires, for up to
    // ten seconds.
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return done; }, 10));
    // More than five records arrived, but only five of them are well formed.
    ASSERT_GT(page["records"].size(), 5u);

    ASSERT_TRUE(history().savePageRecords(page["records"], "2"));
    const auto stored = puzzles("2");
    // Only the five object records are kept, and each keeps only its answers that are objects.
    EXPECT_EQ(ids(stored), (std::vector<std::string>{"2001", "2002", "2003", "2004", "2005"}));
    for (const auto& puzzle : stored) {
        SCOPED_TRACE(puzzle->puzzleId);
        ASSERT_FALSE(puzzle->answersArray.empty());
        for (const auto& answer : puzzle->answersArray) {
            EXPECT_EQ(answer->puzzleId, puzzle->puzzleId);
            EXPECT_FALSE(answer->answer.empty());
        }
    }
}

}  // namespace
