/*
 * Fills in the phone game screen's hooks. It adds the picture button's outlet and action to the
 * shared lists, marks the shown puzzle played in the history manager, and sends the analysis and
 * personal page through the router.
 */
#include "screens/game/GamePlayVC.h"

#include "data/HistoryObjManager.h"
#include "foundation/Log.h"
#include "screens/goToVC.h"

std::vector<ui::Outlet> GamePlayVC::outlets() {
    auto list = GamePlayScreen::outlets();
    // Appended after the shared screen's outlets, so the shared bindings stay and the layout
    // file's picture button binds too.
    list.push_back(ui::outlet("puzzleImageFakerBtn", m_puzzleImageFakerBtn));
    return list;
}

std::vector<ui::Action> GamePlayVC::actions() {
    auto list = GamePlayScreen::actions();
    list.push_back(ui::action("fakerBtnClick", this, &GamePlayVC::fakerBtnClick));
    return list;
}

void GamePlayVC::fakerBtnClick(ui::Object* sender) { showBigPic(sender); }

void GamePlayVC::interstitialWillPresent(services::InterstitialAd&) { foundation::log("插屏将要展示"); }

// Does nothing when no puzzle is shown. The row is found by the puzzle id together with this
// screen's category.
void GamePlayVC::markShownPuzzlePlayed() {
    if (auto puzzle = puzzleObj()) HistoryObjManager::sharedInstance().markPlayed(puzzle->puzzleId, categoryId());
}

void GamePlayVC::openAnalysis(const std::shared_ptr<PuzzleObj>& puzzle) {
    goToVC::sharedInstance().goToShowTipsWithPuzzleObj(puzzle);
}

void GamePlayVC::openPersonCenter() { goToVC::sharedInstance().goToPersonCenter(); }
