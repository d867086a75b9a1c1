#pragma once
// Shared steps of the game screen's scenario tests: the two families, opening a category from the
// home grid, stored pages and played rows prepared as an earlier run would have left them.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "data/HistoryObjManager.h"
#include "data/UserDataBasic.h"
#include "screens/game/AnswerCell.h"
#include "screens/game/GamePlayD.h"
#include "screens/game/GamePlayScreen.h"
#include "screens/game/GamePlayVC.h"
#include "screens/home/HomeScreen.h"
#include "support/AppHarness.h"

namespace gametest {

using testsupport::AppHarness;

struct Family {
    std::string device;
    double rowHeight;
    std::string reuseIdentifier;
};

inline const Family kFamilies[] = {{"phone", 40, "AnswerIdentifier"}, {"tablet", 80, "AnswerDIdentifier"}};

// A game not launched yet whose server hands out `data`.
inline AppHarness::Options withData(const std::string& device, puzzleserver::PuzzleData data) {
    auto options = AppHarness::notLaunched(device);
    options.data = std::move(data);
    return options;
}

inline void launchWithCoins(AppHarness& app, int coins) {
    app.setDefaultsValue(UDKey::FirstLaunchInitCoin, foundation::Value(std::int64_t(1)));
    app.setDefaultsValue(UDKey::HasHowManyCoins, foundation::Value(std::int64_t(coins)));
    app.launch();
}

// Taps the home tile at `item` (the small data: 0 is category 1 with 130 puzzles, 1 category 2
// with 5, 2 category 3 with none) and waits until the game screen has its page.
inline std::shared_ptr<GamePlayScreen> openCategory(AppHarness& app, int item) {
    app.waitForNetwork();
    auto home = app.top<HomeScreen>();
    if (!home) return nullptr;
    app.tap(app.cellAt(*home->myCollectionView(), item));
    app.settle();
    app.waitForNetwork();
    app.drain();
    return app.top<GamePlayScreen>();
}

// Taps the home tile of category 1 while the server holds its first page back: the game screen
// stays on its wait spinner until the page is released.
inline std::shared_ptr<GamePlayScreen> openWithFirstPageHeld(AppHarness& app) {
    app.waitForNetwork();
    app.server().setFault(puzzleserver::Endpoint::PuzzlePage, {puzzleserver::FaultKind::NoAnswer});
    auto home = app.top<HomeScreen>();
    if (!home) return nullptr;
    const auto before = app.server().requestCount(puzzleserver::Endpoint::PuzzlePage);
    app.tap(app.cellAt(*home->myCollectionView(), 0));
    app.settle();
    // Held only once it has arrived: a release before that would let it hang for good.
    if (!app.server().waitForRequest(puzzleserver::Endpoint::PuzzlePage, before + 1, 5)) return nullptr;
    return app.top<GamePlayScreen>();
}

inline std::int64_t storedCoins(AppHarness& app) { return app.defaultsValue(UDKey::HasHowManyCoins).asInt(); }

inline std::size_t pageRequests(AppHarness& app) {
    return app.server().requestCount(puzzleserver::Endpoint::PuzzlePage);
}

// Runs `body` in each family on a game launched with `coins` stored, once `open` has reached the
// game screen. A fatal failure ends the whole test, as it would in a plain loop over the families.
template <class Open, class Body>
void onGameScreenFrom(int coins, Open open, Body body) {
    for (const auto& family : kFamilies) {
        SCOPED_TRACE(family.device);
        AppHarness app(AppHarness::notLaunched(family.device));
        launchWithCoins(app, coins);
        std::shared_ptr<GamePlayScreen> screen = open(app);
        ASSERT_TRUE(screen);
        body(family, app, screen);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

// The same, with the screen reached by tapping the home tile at `item`.
template <class Body>
void onGameScreen(int coins, int item, Body body) {
    onGameScreenFrom(coins, [item](AppHarness& app) { return openCategory(app, item); }, body);
}

// The server's records of a category from position `from` (counted from 0), `count` of them.
inline foundation::Value serverRecords(std::int64_t categoryId, std::size_t from, std::size_t count) {
    nlohmann::json list = nlohmann::json::array();
    const auto data = testsupport::smallPuzzleData();
    const auto& all = data.puzzles.at(categoryId);
    for (std::size_t i = from; i < from + count && i < all.size(); ++i) list.push_back(all[i]);
    return *foundation::Value::fromJson(list.dump());
}

// Marks the first `count` rows of the category played, as moving past them would have.
inline void markFirstPlayed(const std::string& categoryId, int count) {
    auto rows = HistoryObjManager::sharedInstance().getCurrentPuzzleWithCategoryId(categoryId);
    for (int i = 0; i < count && i < static_cast<int>(rows.size()); ++i)
        HistoryObjManager::sharedInstance().markPlayed(rows[static_cast<std::size_t>(i)]["only_id"].description());
}

// Resumes category 1 at `position` (its first page stored, the rows before it played).
inline std::shared_ptr<GamePlayScreen> openAt(AppHarness& app, int position) {
    auto screen = openCategory(app, 0);
    if (!screen) return nullptr;
    app.tap(screen->backBtn());
    app.settle();
    markFirstPlayed("1", position);
    return openCategory(app, 0);
}

inline std::shared_ptr<AnswerCell> answerCell(AppHarness& app, GamePlayScreen& screen, int row) {
    return std::dynamic_pointer_cast<AnswerCell>(app.rowAt(*screen.myTableView(), row));
}

// The row of the category for the puzzle id, as stored.
inline foundation::Value storedRow(AppHarness& app, const std::string& categoryId, const std::string& puzzleId) {
    for (const auto& row : app.historyRows(categoryId))
        if (row["id"].description() == puzzleId) return row;
    return {};
}

// Taps the answer row whose answer is right (or the first wrong one).
inline bool chooseAnswer(AppHarness& app, GamePlayScreen& screen, bool right) {
    const auto& answers = screen.puzzleObj()->answersArray;
    for (std::size_t i = 0; i < answers.size(); ++i)
        if (answers[i]->isCorrect == right) return app.tap(answerCell(app, screen, static_cast<int>(i)));
    return false;
}

}  // namespace gametest
