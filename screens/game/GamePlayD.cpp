/*
 * Tablet game screen hooks: marking the shown puzzle played in the history store, and opening the
 * analysis and personal pages through the shared navigator.
 */
#include "screens/game/GamePlayD.h"

#include "data/HistoryObjManager.h"
#include "screens/goToVC.h"

void GamePlayD::markShownPuzzlePlayed() {
    // With no puzzle shown, nothing is marked.
    if (auto puzzle = puzzleObj()) HistoryObjManager::sharedInstance().markPlayed(puzzle->onlyId);
}

void GamePlayD::openAnalysis(const std::shared_ptr<PuzzleObj>& puzzle) {
    goToVC::sharedInstance().goToShowTipsDWithPuzzleObj(puzzle);
}

void GamePlayD::openPersonCenter() { goToVC::sharedInstance().goToPersonCenterD(); }
