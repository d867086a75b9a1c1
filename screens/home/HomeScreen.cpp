/*
 * Runs the home screen that the phone and tablet share. The constructor registers the home
 * classes, and viewDidLoad makes this screen the grid's data source and delegate before it asks
 * for the category list. The server's answer, or the copy cached in user defaults if the request
 * fails, becomes m_categoryArray, and the grid is reloaded. The grid's item count, its cells and
 * its taps all read that one array. Subclasses give the cell nib, the reuse identifier and what a
 * tap opens.
 */
#include "screens/home/HomeScreen.h"

#include "data/CategoryObjManager.h"
#include "data/UserDataBasic.h"
#include "network/AFGetData.h"
#include "network/PuzzleServerProtocol.h"
#include "screens/home/CategoryCell.h"
#include "screens/home/HomeClasses.h"
#include "views/CartoonFont.h"
#include "views/PopManager.h"
#include "views/PopNewView.h"

namespace {
constexpr double kTitleFontSize = 19;
}  // namespace

HomeScreen::HomeScreen(std::string nibName) : BaseViewController(std::move(nibName)) {
    // Done in the constructor, so the classes are registered before viewDidLoad registers the cell
    // nib.
    HomeClasses::registerClasses();
}

std::vector<ui::Outlet> HomeScreen::outlets() {
    auto list = BaseViewController::outlets();
    list.push_back(ui::outlet("navTopContentView", m_navTopContentView));
    list.push_back(ui::outlet("myCollectionView", m_myCollectionView));
    list.push_back(ui::outlet("titleLabel", m_titleLabel));
    return list;
}

void HomeScreen::viewDidLoad() {
    BaseViewController::viewDidLoad();
    showBannerAD();
    drawNavTopContentView(m_navTopContentView, true);

    auto self = std::static_pointer_cast<HomeScreen>(shared_from_this());
    if (auto grid = myCollectionView()) {
        // The nib goes in under the same identifier that cellForItemAtIndexPath dequeues with, and
        // the subclass supplies both.
        grid->registerNib(cellNibName(), cellReuseIdentifier());
        // These are weak pointers, so the grid never keeps the screen alive.
        grid->setDataSource(std::weak_ptr<ui::CollectionViewDataSource>(self));
        grid->setDelegate(std::weak_ptr<ui::CollectionViewDelegate>(self));
        grid->setBackgroundColor(ui::Color::clear());
    }
    if (auto title = titleLabel()) title->setFont(cartoonFont(kTitleFontSize));
    // Called last, so an answer that comes back at once finds a grid that is already wired.
    getCategoryData();
}

void HomeScreen::getCategoryData() {
    // The completion keeps the screen until it has run.
    auto self = std::static_pointer_cast<HomeScreen>(shared_from_this());
    AFGetData::sharedInstance().startGet(PuzzleServerProtocol::categoryListUrl(), true,
                                         [self](const foundation::Value& result, bool success) {
                                             self->onCategoryAnswer(result, success);
                                         });
}

void HomeScreen::onCategoryAnswer(const foundation::Value& result, bool success) {
    // A successful answer that is not a dictionary counts as a failure and falls back to the
    // cache.
    if (success && result.isDictionary()) {
        handleCategoryDataWithRequest(result);
        // A JSON null is no property-list value: the copy is kept without them.
        UserDataBasic::setObject(result.withoutNulls(), UDKey::CategoryData);
        return;
    }
    PopManager::sharedInstance().showMessage("请检查网络设置", PopNewView::kLocationTop, view());
    // If nothing was ever cached, the empty value gives an empty array and an empty grid.
    handleCategoryDataWithRequest(UserDataBasic::getObjectForKey(UDKey::CategoryData));
}

void HomeScreen::handleCategoryDataWithRequest(const foundation::Value& result) {
    // The whole array is replaced, so an answer with fewer records shrinks the grid.
    m_categoryArray = CategoryObjManager::sharedInstance().convertToObjArrayWithDictArray(result["records"]);
    if (auto grid = myCollectionView()) grid->reloadData();
}

int HomeScreen::numberOfItemsInSection(ui::CollectionView&, int) { return static_cast<int>(m_categoryArray.size()); }

std::shared_ptr<ui::CollectionViewCell> HomeScreen::cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                           const ui::IndexPath& indexPath) {
    auto cell = collectionView.dequeueReusableCell(cellReuseIdentifier(), indexPath);
    const auto row = static_cast<std::size_t>(indexPath.row);
    // The bound check leaves a cell unconfigured for a row past the array. For example, row 5 with
    // 5 categories keeps whatever the reused cell last showed.
    if (auto tile = std::dynamic_pointer_cast<CategoryCell>(cell); tile && row < m_categoryArray.size())
        tile->configCellWithObj(*m_categoryArray[row]);
    return cell;
}

void HomeScreen::didSelectItemAtIndexPath(ui::CollectionView&, const ui::IndexPath& indexPath) {
    const auto row = static_cast<std::size_t>(indexPath.row);
    // Both tests must pass. A tap on a row outside the array, or one made during a transition, is
    // dropped.
    if (row < m_categoryArray.size() && isReadyToPush()) openCategory(*m_categoryArray[row]);
}
