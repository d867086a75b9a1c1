#pragma once
// What the phone and tablet favourites lists share: one row per favourite puzzle, read again from
// the store every time the list comes into view, or an empty-list text when there is none. A tap
// on a row opens that puzzle alone on the game screen of the family. MyCollectVC and MyCollectD
// differ only in their layout files, cells and destinations.
#include <memory>
#include <string>

#include "data/PuzzleObj.h"
#include "screens/BaseViewController.h"
#include "ui/Button.h"
#include "ui/CellHeightCalculator.h"
#include "ui/Label.h"
#include "ui/TableView.h"

class MyCollectCellBase;

class MyCollectScreen : public BaseViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void configCell(MyCollectCellBase& cell, const std::shared_ptr<PuzzleObj>& obj);

    // Pops the list; requests and the wait spinner are left alone.
    void goBack(ui::Object* sender);

    const std::shared_ptr<ui::View>& navTopContentView() const { return m_navTopContentView; }
    std::shared_ptr<ui::Button> backBtn() const { return m_backBtn.lock(); }
    std::shared_ptr<ui::Label> titleLabel() const { return m_titleLabel.lock(); }
    std::shared_ptr<ui::TableView> myTableView() const { return m_myTableView.lock(); }
    std::shared_ptr<ui::Label> emptyLabel() const { return m_emptyLabel.lock(); }
    const PuzzleObjArray& collectArray() const { return m_collectArray; }
    void setCollectArray(PuzzleObjArray array) { m_collectArray = std::move(array); }

    std::vector<ui::Outlet> outlets() override;
    std::vector<ui::Action> actions() override;

protected:
    explicit MyCollectScreen(std::string nibName);

    // The family's differences.
    virtual std::string cellNibName() const = 0;
    virtual std::string cellReuseIdentifier() const = 0;
    // Opens the game screen of the family on the one puzzle.
    virtual void openPuzzle(const std::shared_ptr<PuzzleObj>& puzzle) = 0;

private:
    std::shared_ptr<PuzzleObj> entryAt(const ui::IndexPath& indexPath) const;

    std::shared_ptr<ui::View> m_navTopContentView;
    std::weak_ptr<ui::Button> m_backBtn;
    std::weak_ptr<ui::Label> m_titleLabel;
    std::weak_ptr<ui::TableView> m_myTableView;
    std::weak_ptr<ui::Label> m_emptyLabel;
    PuzzleObjArray m_collectArray;
    ui::CellHeightCalculator m_heights;
};

// The phone's favourites list.
class MyCollectVC : public MyCollectScreen {
public:
    explicit MyCollectVC(std::string nibName = "MyCollectVC") : MyCollectScreen(std::move(nibName)) {}

protected:
    std::string cellNibName() const override;
    std::string cellReuseIdentifier() const override;
    void openPuzzle(const std::shared_ptr<PuzzleObj>& puzzle) override;
};

// The tablet's favourites list.
class MyCollectD : public MyCollectScreen {
public:
    explicit MyCollectD(std::string nibName = "MyCollectD") : MyCollectScreen(std::move(nibName)) {}

protected:
    std::string cellNibName() const override;
    std::string cellReuseIdentifier() const override;
    void openPuzzle(const std::shared_ptr<PuzzleObj>& puzzle) override;
};
