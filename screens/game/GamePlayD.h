#pragma once
// The tablet's game screen: AnswerCellD rows, larger type, the picture control sending
// showBigPic, and the played row selected by its key.
#include "screens/game/GamePlayScreen.h"

class GamePlayD : public GamePlayScreen {
public:
    explicit GamePlayD(std::string nibName = "GamePlayD") : GamePlayScreen(std::move(nibName)) {}


protected:
    Look look() const override { return {80, 22, 30, 25, 23, 17, 20, false, 1.5}; }
    std::string cellNibName() const override { return "AnswerCellD"; }
    std::string cellReuseIdentifier() const override { return "AnswerDIdentifier"; }
    std::string pictureFrameOutletName() const override { return "puzzleImageViewBgView"; }
    void markShownPuzzlePlayed() override;
    void openAnalysis(const std::shared_ptr<PuzzleObj>& puzzle) override;
    void openPersonCenter() override;
};
