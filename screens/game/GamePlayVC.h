#pragma once
// The phone's game screen: AnswerCell rows, the picture's button over the picture, the played
// row selected by puzzle and category, and the position kept for the user record when the
// screen disappears.
#include "screens/game/GamePlayScreen.h"

class GamePlayVC : public GamePlayScreen {
public:
    explicit GamePlayVC(std::string nibName = "GamePlayVC") : GamePlayScreen(std::move(nibName)) {}

    void fakerBtnClick(ui::Object* sender);
    void interstitialWillPresent(services::InterstitialAd& ad) override;
    bool shouldRecognizeSimultaneously(ui::GestureRecognizer& recognizer, ui::GestureRecognizer& other) override {
        return true;
    }

    std::shared_ptr<ui::Button> puzzleImageFakerBtn() const { return m_puzzleImageFakerBtn.lock(); }

    std::vector<ui::Outlet> outlets() override;
    std::vector<ui::Action> actions() override;

protected:
    Look look() const override { return {40, 17, 17, 15, 13, 12, 15, true, 1}; }
    std::string cellNibName() const override { return "AnswerCell"; }
    std::string cellReuseIdentifier() const override { return "AnswerIdentifier"; }
    std::string pictureFrameOutletName() const override { return "puzzleImageBgView"; }
    void markShownPuzzlePlayed() override;
    void openAnalysis(const std::shared_ptr<PuzzleObj>& puzzle) override;
    void openPersonCenter() override;

private:
    std::weak_ptr<ui::Button> m_puzzleImageFakerBtn;
};
