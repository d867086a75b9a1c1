#pragma once
// What the phone and tablet analysis screens share: one puzzle with the explanation of its
// trick. The table's header holds the analysis text in a rounded box and the share button below
// it; its one row is a TipsCell. A share started here gives no points. ShowTipsVC and ShowTipsD
// differ only in their layout files, the tablet's back button and the row-height cache.
#include <memory>
#include <string>

#include "data/PuzzleObj.h"
#include "screens/BaseViewController.h"
#include "ui/Button.h"
#include "ui/CellHeightCalculator.h"
#include "ui/Label.h"
#include "ui/TableView.h"

class TipsCell;

class ShowTipsScreen : public BaseViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    static constexpr double kShareButtonBottomGap = 20;

    void viewDidLoad() override;

    int numberOfRowsInSection(ui::TableView& tableView, int section) override { return 1; }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override {}
    void configCell(TipsCell& cell, const std::shared_ptr<PuzzleObj>& obj);

    // Shares the puzzle's page; the result shows as a toast and the balance stays as it is.
    void shareBtnClick(ui::Object* sender);
    // Cancels the outstanding requests, hides the wait spinner and pops.
    void goBack(ui::Object* sender);

    const std::shared_ptr<PuzzleObj>& puzzleObj() const { return m_puzzleObj; }
    void setPuzzleObj(std::shared_ptr<PuzzleObj> obj) { m_puzzleObj = std::move(obj); }
    const std::shared_ptr<ui::View>& navTopContentView() const { return m_navTopContentView; }
    std::shared_ptr<ui::Label> titleLabel() const { return m_titleLabel.lock(); }
    std::shared_ptr<ui::TableView> myTableView() const { return m_myTableView.lock(); }
    const std::shared_ptr<ui::View>& tableHeaderView() const { return m_tableHeaderView; }
    std::shared_ptr<ui::View> tipsBgView() const { return m_tipsBgView.lock(); }
    std::shared_ptr<ui::Label> tipsLabel() const { return m_tipsLabel.lock(); }
    std::shared_ptr<ui::Button> shareBtn() const { return m_shareBtn.lock(); }
    const ui::CellHeightCalculator& heightCalculator() const { return m_heights; }

    std::vector<ui::Outlet> outlets() override;
    std::vector<ui::Action> actions() override;

protected:
    explicit ShowTipsScreen(std::string nibName);
    // The phone keeps the row's height by index path; the tablet measures on every question.
    virtual bool cachesRowHeight() const = 0;

private:
    void layOutHeader();

    std::shared_ptr<PuzzleObj> m_puzzleObj;
    std::shared_ptr<ui::View> m_navTopContentView;
    std::weak_ptr<ui::Label> m_titleLabel;
    std::weak_ptr<ui::TableView> m_myTableView;
    std::shared_ptr<ui::View> m_tableHeaderView;
    std::weak_ptr<ui::View> m_tipsBgView;
    std::weak_ptr<ui::Label> m_tipsLabel;
    std::weak_ptr<ui::Button> m_shareBtn;
    ui::CellHeightCalculator m_heights;
};

// The phone's analysis screen.
class ShowTipsVC : public ShowTipsScreen {
public:
    explicit ShowTipsVC(std::string nibName = "ShowTipsVC") : ShowTipsScreen(std::move(nibName)) {}

protected:
    bool cachesRowHeight() const override { return true; }
};

// The tablet's analysis screen, with a titled back button.
class ShowTipsD : public ShowTipsScreen {
public:
    static constexpr double kBackFontSize = 16;

    explicit ShowTipsD(std::string nibName = "ShowTipsD") : ShowTipsScreen(std::move(nibName)) {}
    void viewDidLoad() override;

    std::shared_ptr<ui::Button> backBtn() const { return m_backBtn.lock(); }
    std::vector<ui::Outlet> outlets() override;

protected:
    bool cachesRowHeight() const override { return false; }

private:
    std::weak_ptr<ui::Button> m_backBtn;
};
