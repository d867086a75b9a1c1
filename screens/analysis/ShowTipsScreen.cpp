/*
 * Shows one puzzle's analysis. viewDidLoad places the banner and top bar, fills the tips text,
 * sizes the table header, and makes this screen the table's delegate and data source. Rows are
 * TipsCells filled from the same puzzle and measured through the height helper with the same
 * configure step. The share button builds share info from the puzzle and reports the result over
 * the root navigation.
 */
#include "screens/analysis/ShowTipsScreen.h"

#include "Src/Tool/MHandle.h"
#include "network/PuzzleServerProtocol.h"
#include "context/AppContext.h"
#include "screens/analysis/AnalysisClasses.h"
#include "screens/analysis/TipsCell.h"
#include "ui/Device.h"
#include "ui/Image.h"
#include "views/CartoonFont.h"
#include "views/KpSize.h"
#include "views/PopManager.h"
#include "views/PopNewView.h"

namespace {
constexpr double kTitleFontSize = 19;
constexpr double kShareFontSize = 15;
constexpr double kCornerRadius = 5;
constexpr const char* kProductTitle = "Mazzolin";
constexpr const char* kShareImage = "logo.png";
}  // namespace

ShowTipsScreen::ShowTipsScreen(std::string nibName) : BaseViewController(std::move(nibName)) {
    // Runs at construction, ahead of viewDidLoad; only the first call registers anything.
    AnalysisClasses::registerClasses();
}

std::vector<ui::Outlet> ShowTipsScreen::outlets() {
    auto list = BaseViewController::outlets();
    list.push_back(ui::outlet("navTopContentView", m_navTopContentView));
    list.push_back(ui::outlet("titleLabel", m_titleLabel));
    list.push_back(ui::outlet("myTableView", m_myTableView));
    list.push_back(ui::outlet("tableHeaderView", m_tableHeaderView));
    list.push_back(ui::outlet("tipsBgView", m_tipsBgView));
    list.push_back(ui::outlet("tipsLabel", m_tipsLabel));
    list.push_back(ui::outlet("shareBtn", m_shareBtn));
    return list;
}

std::vector<ui::Action> ShowTipsScreen::actions() {
    auto list = BaseViewController::actions();
    list.push_back(ui::action("shareBtnClick", this, &ShowTipsScreen::shareBtnClick));
    list.push_back(ui::action("goBack", this, &ShowTipsScreen::goBack));
    return list;
}

void ShowTipsScreen::viewDidLoad() {
    BaseViewController::viewDidLoad();
    showBannerAD();
    drawNavTopContentView(m_navTopContentView, true);

    if (auto box = tipsBgView()) box->layer().setCornerRadius(kCornerRadius);
    // Without a puzzle the tips text is empty.
    if (auto label = tipsLabel()) label->setText(m_puzzleObj ? m_puzzleObj->analysis : std::string());
    if (auto share = shareBtn()) share->layer().setCornerRadius(kCornerRadius);

    auto table = myTableView();
    if (table) {
        MHandle::sharedInstance().setExtraCellLineHidden(*table);
        // The cell nib is registered before any reload, so dequeueing by its identifier finds it.
        table->registerNib(TipsCell::kNibName, TipsCell::kReuseIdentifier);
    }
    // Sized before the table is wired and reloaded, so the first layout uses the final header
    // height.
    layOutHeader();

    if (table) {
        auto self = std::static_pointer_cast<ShowTipsScreen>(shared_from_this());
        table->setDelegate(std::weak_ptr<ui::TableViewDelegate>(self));
        table->setDataSource(std::weak_ptr<ui::TableViewDataSource>(self));
        table->reloadData();
    }

    if (auto title = titleLabel()) title->setFont(cartoonFont(kTitleFontSize));
    if (auto share = shareBtn()) share->titleLabel()->setFont(cartoonFont(kShareFontSize));
}

void ShowTipsScreen::layOutHeader() {
    auto header = m_tableHeaderView;
    auto share = shareBtn();
    if (!header || !share) return;
    // The header spans the table, which spans the screen; the text wraps at that width.
    const ui::Rect frame = header->frame();
    // Widening before layoutIfNeeded lets the text wrap at the final width, so the share button's
    // bottom is settled when the height is read.
    header->setFrame({frame.x(), frame.y(), ui::Screen::main().bounds().width(), frame.height()});
    header->layoutIfNeeded();
    // Example: with the share button's bottom at 180, the header becomes 180 plus the gap tall.
    KpSize::setHeight(*header, KpSize::bottom(*share) + kShareButtonBottomGap);
    // Set again: the table reads the header's height when it is given the header.
    if (auto table = myTableView()) table->setTableHeaderView(header);
}

std::shared_ptr<ui::TableViewCell> ShowTipsScreen::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                         const ui::IndexPath& indexPath) {
    auto cell = tableView.dequeueReusableCell(TipsCell::kReuseIdentifier, indexPath);
    // A cell that is not a TipsCell is returned unconfigured.
    if (auto tips = std::dynamic_pointer_cast<TipsCell>(cell)) configCell(*tips, m_puzzleObj);
    return cell;
}

void ShowTipsScreen::configCell(TipsCell& cell, const std::shared_ptr<PuzzleObj>& obj) { cell.configCellWithObj(obj); }

std::optional<double> ShowTipsScreen::heightForRowAtIndexPath(ui::TableView& tableView,
                                                              const ui::IndexPath& indexPath) {
    // The measuring cell is filled like the displayed one, so the height matches its content.
    auto configure = [this](ui::TableViewCell& cell) {
        if (auto tips = dynamic_cast<TipsCell*>(&cell)) configCell(*tips, m_puzzleObj);
    };
    // With row caching on, the index path is passed as well; otherwise the height comes from the
    // identifier and the configure step alone.
    if (cachesRowHeight())
        return m_heights.heightForCellWithIdentifier(tableView, TipsCell::kReuseIdentifier, indexPath, configure);
    return m_heights.heightForCellWithIdentifier(tableView, TipsCell::kReuseIdentifier, configure);
}

void ShowTipsScreen::shareBtnClick(ui::Object*) {
    ShareInfoObj info;
    info.shareTitle = kProductTitle;
    // A missing puzzle gives empty content and an empty id for the page link.
    info.shareContent = m_puzzleObj ? m_puzzleObj->title : std::string();
    info.shareLocalImage = ui::Image::named(kShareImage);
    info.shareUrl = PuzzleServerProtocol::sharePageUrl(m_puzzleObj ? m_puzzleObj->puzzleId : std::string());
    // The result shows over the root navigation, whether or not this screen is still there.
    MHandle::sharedInstance().initShareViewWithShareInfoObj(std::move(info), nullptr, [](bool success) {
        // The callback captures nothing from this screen. It looks up the root navigation when the
        // result arrives and does nothing if there is none.
        auto context = appContext();
        auto rootNav = context ? context->rootNav() : nullptr;
        if (!rootNav) return;
        // The message text is chosen by the success flag and shown at the top.
        PopManager::sharedInstance().showMessage(success ? "分享成功" : "分享失败", PopNewView::kLocationTop,
                                                 rootNav->view());
    });
}

void ShowTipsScreen::goBack(ui::Object*) { goBackWithIsPop(true, true); }

// ---- tablet ----

std::vector<ui::Outlet> ShowTipsD::outlets() {
    auto list = ShowTipsScreen::outlets();
    list.push_back(ui::outlet("backBtn", m_backBtn));
    return list;
}

// The tablet page only adds the back button's font after the shared setup.
void ShowTipsD::viewDidLoad() {
    ShowTipsScreen::viewDidLoad();
    if (auto back = backBtn()) back->titleLabel()->setFont(cartoonFont(kBackFontSize));
}
