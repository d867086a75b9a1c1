#include "screens/game/AnswerCell.h"

#include "screens/game/GameClasses.h"

AnswerCell::AnswerCell() {
    GameClasses::registerClasses();
    // The row's own background marks the choice; the platform's grey would hide it.
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
}

std::vector<ui::Outlet> AnswerCell::outlets() {
    return {ui::outlet("bgView", m_bgView), ui::outlet("answerLabel", m_answerLabel)};
}

void AnswerCell::awakeFromNib() {
    ui::TableViewCell::awakeFromNib();
    if (auto background = bgView()) background->layer().setCornerRadius(kCornerRadius);
}

void AnswerCell::configCellWithAnswerObj(const answerObj& answer) {
    if (auto label = answerLabel()) label->setText(answer.answer);
}
