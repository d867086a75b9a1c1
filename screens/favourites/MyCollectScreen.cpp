/*
 * Lists the favourite puzzles and opens the one tapped. viewDidLoad sets the table up once with
 * the subclass's cell layout and makes the screen its delegate. viewWillAppear then rebuilds
 * m_collectArray from the history store, and only afterwards sets the data source and reloads.
 * Every row count, cell, height and tap reads that array through entryAt, and the subclasses
 * supply the cell layout, the reuse identifier and the destination.
 */
#include "screens/favourites/MyCollectScreen.h"

#include "Src/Tool/MHandle.h"
#include "data/HistoryObjManager.h"
#include "data/PuzzleObjManager.h"
#include "screens/favourites/FavouritesClasses.h"
#include "screens/favourites/MyCollectCell.h"
#include "screens/goToVC.h"
#include "ui/NavigationController.h"
#include "views/CartoonFont.h"

namespace {
constexpr double kBackFontSize = 15;
constexpr double kEmptyFontSize = 20;
constexpr double kTitleFontSize = 19;
}  // namespace

MyCollectScreen::MyCollectScreen(std::string nibName) : BaseViewController(std::move(nibName)) {
    FavouritesClasses::registerClasses();
}

std::vector<ui::Outlet> MyCollectScreen::outlets() {
    auto list = BaseViewController::outlets();
    list.push_back(ui::outlet("navTopContentView", m_navTopContentView));
    list.push_back(ui::outlet("backBtn", m_backBtn));
    list.push_back(ui::outlet("titleLabel", m_titleLabel));
    list.push_back(ui::outlet("myTableView", m_myTableView));
    list.push_back(ui::outlet("emptyLabel", m_emptyLabel));
    return list;
}

std::vector<ui::Action> MyCollectScreen::actions() {
    auto list = BaseViewController::actions();
    list.push_back(ui::action("goBack", this, &MyCollectScreen::goBack));
    return list;
}

void MyCollectScreen::viewDidLoad() {
    BaseViewController::viewDidLoad();
    showBannerAD();
    drawNavTopContentView(m_navTopContentView, true);
    if (auto table = myTableView()) {
        MHandle::sharedInstance().setExtraCellLineHidden(*table);
        // The cell layout is registered under the subclass's reuse identifier here, before any
        // reload, so cellForRowAtIndexPath and the height calculator can dequeue it.
        table->registerNib(cellNibName(), cellReuseIdentifier());
        auto self = std::static_pointer_cast<MyCollectScreen>(shared_from_this());
        // Both table links are weak pointers to this screen, so the table does not keep the screen
        // alive.
        table->setDelegate(std::weak_ptr<ui::TableViewDelegate>(self));
    }
    if (auto back = backBtn()) back->titleLabel()->setFont(cartoonFont(kBackFontSize));
    if (auto empty = emptyLabel()) empty->setFont(cartoonFont(kEmptyFontSize));
    if (auto title = titleLabel()) title->setFont(cartoonFont(kTitleFontSize));
}

void MyCollectScreen::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    // The store is read afresh on each appearance, so a favourite added or removed elsewhere shows
    // on return. With 3 entries the table shows 3 rows; with none, the empty-list text shows
    // instead.
    const auto rows = HistoryObjManager::sharedInstance().getCollectArray();
    auto table = myTableView();
    auto empty = emptyLabel();
    // No favourite leaves no row behind either, even in the hidden table.
    m_collectArray = PuzzleObjManager::sharedInstance().convertToObjArrayWithDictArray(rows);
    if (table) table->setHidden(m_collectArray.empty());
    if (empty) empty->setHidden(!m_collectArray.empty());
    if (table) {
        auto self = std::static_pointer_cast<MyCollectScreen>(shared_from_this());
        // The data source is set only after the array is filled, so the reload counts the rows
        // just read.
        table->setDataSource(std::weak_ptr<ui::TableViewDataSource>(self));
        table->reloadData();
    }
}

std::shared_ptr<PuzzleObj> MyCollectScreen::entryAt(const ui::IndexPath& indexPath) const {
    const auto row = std::size_t(indexPath.row);
    // A negative row or one past the end yields null: with 3 entries, both row 3 and row -1 give
    // no puzzle. The sign test comes first because the cast turns -1 into a huge unsigned value.
    return indexPath.row >= 0 && row < m_collectArray.size() ? m_collectArray[row] : nullptr;
}

int MyCollectScreen::numberOfRowsInSection(ui::TableView&, int) { return int(m_collectArray.size()); }

std::shared_ptr<ui::TableViewCell> MyCollectScreen::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                          const ui::IndexPath& indexPath) {
    auto cell = tableView.dequeueReusableCell(cellReuseIdentifier(), indexPath);
    // A dequeued cell of another class is returned unfilled, and a null entry fills the row from a
    // default puzzle.
    if (auto row = std::dynamic_pointer_cast<MyCollectCellBase>(cell)) configCell(*row, entryAt(indexPath));
    return cell;
}

void MyCollectScreen::configCell(MyCollectCellBase& cell, const std::shared_ptr<PuzzleObj>& obj) {
    cell.configCellWithObj(obj);
}

std::optional<double> MyCollectScreen::heightForRowAtIndexPath(ui::TableView& tableView,
                                                               const ui::IndexPath& indexPath) {
    auto entry = entryAt(indexPath);
    // The measuring cell is filled exactly as the shown row will be, so the height matches that
    // row's real content.
    return m_heights.heightForCellWithIdentifier(tableView, cellReuseIdentifier(), indexPath,
                                                 [this, &entry](ui::TableViewCell& cell) {
                                                     if (auto row = dynamic_cast<MyCollectCellBase*>(&cell))
                                                         configCell(*row, entry);
                                                 });
}

void MyCollectScreen::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    // Rows tapped together open one puzzle.
    if (!isReadyToPush()) return;
    // A tap on a row with no entry behind it does nothing.
    if (auto entry = entryAt(indexPath)) openPuzzle(entry);
}

void MyCollectScreen::goBack(ui::Object*) {
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

std::string MyCollectVC::cellNibName() const { return MyCollectCell::kNibName; }
std::string MyCollectVC::cellReuseIdentifier() const { return MyCollectCell::kReuseIdentifier; }
void MyCollectVC::openPuzzle(const std::shared_ptr<PuzzleObj>& puzzle) {
    // The category id is left empty; only the one puzzle goes to the phone's game screen.
    goToVC::sharedInstance().goToGamePlayVCWithCategoryId("", puzzle);
}

std::string MyCollectD::cellNibName() const { return MyCollectCellD::kNibName; }
std::string MyCollectD::cellReuseIdentifier() const { return MyCollectCellD::kReuseIdentifier; }
void MyCollectD::openPuzzle(const std::shared_ptr<PuzzleObj>& puzzle) {
    goToVC::sharedInstance().goToGampPlayDWithCategoryId("", puzzle);
}
