/*
 * Fills the analysis row from one puzzle and sends a tap on its picture to the picture viewer.
 * configCellWithObj writes the labels, the picture area and the answer list, then keeps the
 * puzzle, which showBigPic later reads for the picture's source.
 */
#include "screens/analysis/TipsCell.h"

#include "screens/PuzzlePicture.h"
#include "screens/analysis/AnalysisClasses.h"
#include "screens/goToVC.h"

TipsCell::TipsCell() { AnalysisClasses::registerClasses(); }

// Each string is a name the layout file binds. Changing one here alone leaves its member empty,
// and every later use of that member is skipped.
std::vector<ui::Outlet> TipsCell::outlets() {
    return {ui::outlet("bgView", m_bgView),
            ui::outlet("titleLabel", m_titleLabel),
            ui::outlet("difficultLabel", m_difficultLabel),
            ui::outlet("puzzleLabel", m_puzzleLabel),
            ui::outlet("puzzleImageBgView", m_puzzleImageBgView),
            ui::outlet("puzzleImageView", m_puzzleImageView),
            ui::outlet("puzzleImageViewBgViewHeight", m_puzzleImageViewBgViewHeight),
            ui::outlet("answerView", m_answerView),
            ui::outlet("multiAnswerViewHeight", m_multiAnswerViewHeight)};
}

std::vector<ui::Action> TipsCell::actions() { return {ui::action("showBigPic", this, &TipsCell::showBigPic)}; }

void TipsCell::awakeFromNib() {
    ui::TableViewCell::awakeFromNib();
    if (auto card = bgView()) card->layer().setCornerRadius(kCornerRadius);
}

void TipsCell::configCellWithObj(const std::shared_ptr<PuzzleObj>& obj) {
    static const PuzzleObj kNone;
    // A null puzzle fills the row from a default-built one, yet the null is what gets kept, so a
    // later picture tap passes an empty source.
    const PuzzleObj& p = obj ? *obj : kNone;
    if (auto label = titleLabel()) label->setText(p.categoryName);
    if (auto label = difficultLabel()) label->setText("难度" + std::to_string(p.difficult));
    if (auto label = puzzleLabel()) label->setText(p.title);

    puzzle_picture::show(p.imageSrc, puzzleImageBgView(), puzzleImageViewBgViewHeight(), puzzleImageView());

    if (auto answers = answerView()) {
        // The answers go in first so that getHeight measures the new list; the height constraint
        // then matches it.
        answers->setAnswersArray(p.answersArray);
        if (auto height = multiAnswerViewHeight()) height->setConstant(answers->getHeight());
    }
    m_puzzleObj = obj;
}

void TipsCell::showBigPic(ui::Object*) {
    goToVC::sharedInstance().goToShowBigPicWithImageSrc(m_puzzleObj ? m_puzzleObj->imageSrc : std::string());
}
