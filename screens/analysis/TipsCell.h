#pragma once
// The analysis screen's one row, on phone and tablet alike: the category name, the difficulty,
// the question, the picture when the puzzle has one (a tap opens the picture viewer) and the
// answers. Layout file "TipsCell", reuse identifier "TipsIdentifier".
#include <memory>

#include "data/PuzzleObj.h"
#include "screens/analysis/MultiAnswerView.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/LayoutLoader.h"
#include "ui/TableView.h"

class TipsCell : public ui::TableViewCell, public ui::NibOwner {
public:
    static constexpr const char* kNibName = "TipsCell";
    static constexpr const char* kReuseIdentifier = "TipsIdentifier";
    static constexpr double kCornerRadius = 5;

    TipsCell();

    void awakeFromNib() override;
    // Fills the row from the puzzle and keeps it for the picture tap.
    void configCellWithObj(const std::shared_ptr<PuzzleObj>& obj);
    // Opens the picture viewer on the kept puzzle's picture.
    void showBigPic(ui::Object* sender);
    void setSelected(bool selected, bool animated) override { ui::TableViewCell::setSelected(selected, animated); }

    std::shared_ptr<ui::View> bgView() const { return m_bgView.lock(); }
    std::shared_ptr<ui::Label> titleLabel() const { return m_titleLabel.lock(); }
    std::shared_ptr<ui::Label> difficultLabel() const { return m_difficultLabel.lock(); }
    std::shared_ptr<ui::Label> puzzleLabel() const { return m_puzzleLabel.lock(); }
    std::shared_ptr<ui::View> puzzleImageBgView() const { return m_puzzleImageBgView.lock(); }
    std::shared_ptr<ui::ImageView> puzzleImageView() const { return m_puzzleImageView.lock(); }
    std::shared_ptr<ui::LayoutConstraint> puzzleImageViewBgViewHeight() const {
        return m_puzzleImageViewBgViewHeight.lock();
    }
    std::shared_ptr<MultiAnswerView> answerView() const { return m_answerView.lock(); }
    std::shared_ptr<ui::LayoutConstraint> multiAnswerViewHeight() const { return m_multiAnswerViewHeight.lock(); }
    const std::shared_ptr<PuzzleObj>& puzzleObj() const { return m_puzzleObj; }
    void setPuzzleObj(std::shared_ptr<PuzzleObj> obj) { m_puzzleObj = std::move(obj); }

    std::vector<ui::Outlet> outlets() override;
    std::vector<ui::Action> actions() override;
    std::weak_ptr<void> nibOwnerReference() override { return weak_from_this(); }
    std::string nibOwnerName() const override { return "TipsCell"; }

private:
    std::weak_ptr<ui::View> m_bgView;
    std::weak_ptr<ui::Label> m_titleLabel;
    std::weak_ptr<ui::Label> m_difficultLabel;
    std::weak_ptr<ui::Label> m_puzzleLabel;
    std::weak_ptr<ui::View> m_puzzleImageBgView;
    std::weak_ptr<ui::ImageView> m_puzzleImageView;
    std::weak_ptr<ui::LayoutConstraint> m_puzzleImageViewBgViewHeight;
    std::weak_ptr<MultiAnswerView> m_answerView;
    std::weak_ptr<ui::LayoutConstraint> m_multiAnswerViewHeight;
    std::shared_ptr<PuzzleObj> m_puzzleObj;
};
