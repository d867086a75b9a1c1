#pragma once
// A row of the game screen's answer list: a rounded background, whose colour marks the
// highlighted row, and the answer's text. AnswerCell serves the phone list, AnswerCellD the
// tablet one; they differ only in their layout files.
#include <memory>

#include "data/answerObj.h"
#include "ui/Label.h"
#include "ui/LayoutLoader.h"
#include "ui/TableView.h"

class AnswerCell : public ui::TableViewCell, public ui::NibOwner {
public:
    static constexpr double kCornerRadius = 5;

    AnswerCell();

    void awakeFromNib() override;
    void configCellWithAnswerObj(const answerObj& answer);

    std::shared_ptr<ui::View> bgView() const { return m_bgView.lock(); }
    std::shared_ptr<ui::Label> answerLabel() const { return m_answerLabel.lock(); }

    std::vector<ui::Outlet> outlets() override;
    std::weak_ptr<void> nibOwnerReference() override { return weak_from_this(); }

private:
    std::weak_ptr<ui::View> m_bgView;
    std::weak_ptr<ui::Label> m_answerLabel;
};

class AnswerCellD : public AnswerCell {};
