#pragma once
// A row of the favourites list: the puzzle's title, the player's result on it (text and colour),
// when it became a favourite and its picture when it has one (a tap opens the picture viewer).
// MyCollectCell serves the phone list, MyCollectCellD the tablet one; the phone shows or hides the
// picture's container, the tablet the picture itself, and their outlets and picture actions are
// named apart.
#include <memory>
#include <string>

#include "data/PuzzleObj.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/LayoutLoader.h"
#include "ui/TableView.h"

class MyCollectCellBase : public ui::TableViewCell, public ui::NibOwner {
public:
    static constexpr double kCornerRadius = 5;

    void awakeFromNib() override;
    // Fills the row from the puzzle and keeps it for the picture tap.
    void configCellWithObj(const std::shared_ptr<PuzzleObj>& obj);
    void setSelected(bool selected, bool animated) override { ui::TableViewCell::setSelected(selected, animated); }

    std::shared_ptr<ui::View> bgView() const { return m_bgView.lock(); }
    std::shared_ptr<ui::Label> puzzleLabel() const { return m_puzzleLabel.lock(); }
    std::shared_ptr<ui::Label> resultLabel() const { return m_resultLabel.lock(); }
    std::shared_ptr<ui::Label> timeLabel() const { return m_timeLabel.lock(); }
    std::shared_ptr<ui::ImageView> gameImageView() const { return m_gameImageView.lock(); }
    const std::shared_ptr<PuzzleObj>& puzzleObj() const { return m_puzzleObj; }
    void setPuzzleObj(std::shared_ptr<PuzzleObj> obj) { m_puzzleObj = std::move(obj); }

    // The view shown or hidden with the picture, and the height of the picture area.
    virtual std::shared_ptr<ui::View> pictureView() const = 0;
    virtual std::shared_ptr<ui::LayoutConstraint> pictureHeight() const = 0;

    std::vector<ui::Outlet> outlets() override;
    std::weak_ptr<void> nibOwnerReference() override { return weak_from_this(); }

protected:
    MyCollectCellBase();
    // Opens the picture viewer on the kept puzzle's picture.
    void openBigPic();

private:
    std::weak_ptr<ui::View> m_bgView;
    std::weak_ptr<ui::Label> m_puzzleLabel;
    std::weak_ptr<ui::Label> m_resultLabel;
    std::weak_ptr<ui::Label> m_timeLabel;
    std::weak_ptr<ui::ImageView> m_gameImageView;
    std::shared_ptr<PuzzleObj> m_puzzleObj;
};

class MyCollectCell : public MyCollectCellBase {
public:
    static constexpr const char* kNibName = "MyCollectCell";
    static constexpr const char* kReuseIdentifier = "MyIdentifier";

    void showBigPic(ui::Object* sender) { openBigPic(); }

    std::shared_ptr<ui::View> puzzleImageBgView() const { return m_puzzleImageBgView.lock(); }
    std::shared_ptr<ui::LayoutConstraint> imageViewBgViewHeight() const { return m_imageViewBgViewHeight.lock(); }
    std::shared_ptr<ui::View> pictureView() const override { return puzzleImageBgView(); }
    std::shared_ptr<ui::LayoutConstraint> pictureHeight() const override { return imageViewBgViewHeight(); }

    std::vector<ui::Outlet> outlets() override;
    std::vector<ui::Action> actions() override;
    std::string nibOwnerName() const override { return kNibName; }

private:
    std::weak_ptr<ui::View> m_puzzleImageBgView;
    std::weak_ptr<ui::LayoutConstraint> m_imageViewBgViewHeight;
};

class MyCollectCellD : public MyCollectCellBase {
public:
    static constexpr const char* kNibName = "MyCollectCellD";
    static constexpr const char* kReuseIdentifier = "MyIdentifierD";

    void goShowBigPic(ui::Object* sender) { openBigPic(); }

    std::shared_ptr<ui::LayoutConstraint> imageBgViewHeight() const { return m_imageBgViewHeight.lock(); }
    std::shared_ptr<ui::View> pictureView() const override { return gameImageView(); }
    std::shared_ptr<ui::LayoutConstraint> pictureHeight() const override { return imageBgViewHeight(); }

    std::vector<ui::Outlet> outlets() override;
    std::vector<ui::Action> actions() override;
    std::string nibOwnerName() const override { return kNibName; }

private:
    std::weak_ptr<ui::LayoutConstraint> m_imageBgViewHeight;
};
