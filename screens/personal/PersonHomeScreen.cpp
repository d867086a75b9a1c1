/*
 * Runs the personal page shared by phone and tablet. viewDidLoad trims the header on short
 * screens, wires the table, fills the five row titles and writes the coin and answer counts once.
 * Cells show a switch only on the music and sound rows, and the switch is bound to that row's
 * handler. Taps send the favourites and About rows to subclass destinations and the last row to
 * cache clearing. Clearing runs on a global queue and then posts back to the main run loop through
 * a weak reference, to reload and show a notice. registerClasses registers the page owners and the
 * cell file exactly once.
 */
#include "screens/personal/PersonHomeScreen.h"

#include <cstdio>
#include <mutex>

#include "Src/Tool/MHandle.h"
#include "foundation/DispatchQueue.h"
#include "foundation/RunLoop.h"
#include "net/ImageLoader.h"
#include "context/AppContext.h"
#include "screens/goToVC.h"
#include "ui/Device.h"
#include "ui/NavigationController.h"
#include "ui/Switch.h"
#include "views/CartoonFont.h"

namespace {
constexpr double kTitleFontSize = 19;
constexpr double kBackFontSize = 15;
// Screens shorter than this (the 3.5-inch phone) trim the margins around the score card, so that
// the five rows show whole above the banner.
constexpr double kShortScreenHeight = 568;
constexpr double kShortHeaderTrim = 16;

// Formats up to two ints into a 128-byte buffer, and snprintf truncates anything longer. A pattern
// with one specifier ignores the default 0 passed as b.
std::string format(const char* pattern, int a, int b = 0) {
    char text[128];
    std::snprintf(text, sizeof text, pattern, a, b);
    return text;
}
}  // namespace

PersonHomeScreen::PersonHomeScreen(std::string nibName) : BaseViewController(std::move(nibName)) {
    // Done in the constructor, so the owners and the cell file are registered before the page's
    // layout is used.
    PersonalClasses::registerClasses();
}

std::vector<ui::Outlet> PersonHomeScreen::outlets() {
    auto list = BaseViewController::outlets();
    list.push_back(ui::outlet("navTopContentView", m_navTopContentView));
    list.push_back(ui::outlet("titleLabel", m_titleLabel));
    list.push_back(ui::outlet("backBtn", m_backBtn));
    list.push_back(ui::outlet("myTableView", m_myTableView));
    list.push_back(ui::outlet("headerView", m_headerView));
    list.push_back(ui::outlet("coinLabel", m_coinLabel));
    list.push_back(ui::outlet("winOrFailNumLabel", m_winOrFailNumLabel));
    return list;
}

std::vector<ui::Action> PersonHomeScreen::actions() {
    auto list = BaseViewController::actions();
    list.push_back(ui::action("goBack", this, &PersonHomeScreen::goBack));
    list.push_back(ui::action("handleBackgroundMusic", this, &PersonHomeScreen::handleBackgroundMusic));
    list.push_back(ui::action("handleSoundMusic", this, &PersonHomeScreen::handleSoundMusic));
    return list;
}

void PersonHomeScreen::viewDidLoad() {
    BaseViewController::viewDidLoad();
    showBannerAD();
    drawNavTopContentView(m_navTopContentView, true);

    // On a 480-point-high screen the header loses 16 points and every subview moves up 8, so the
    // trim comes half from the top margin and half from the bottom.
    if (m_headerView && ui::Screen::main().bounds().height() < kShortScreenHeight) {
        const ui::Rect frame = m_headerView->frame();
        m_headerView->setFrame({frame.x(), frame.y(), frame.width(), frame.height() - kShortHeaderTrim});
        for (const auto& view : m_headerView->subviews()) {
            const ui::Rect f = view->frame();
            view->setFrame({f.x(), f.y() - kShortHeaderTrim / 2, f.width(), f.height()});
        }
    }
    auto table = myTableView();
    if (table) {
        MHandle::sharedInstance().setExtraCellLineHidden(*table);
        table->registerNib(kCellNibName, kReuseIdentifier);
        // Set after the trim, so the table takes the header's final height.
        table->setTableHeaderView(m_headerView);
        auto self = std::static_pointer_cast<PersonHomeScreen>(shared_from_this());
        table->setDataSource(std::weak_ptr<ui::TableViewDataSource>(self));
        table->setDelegate(std::weak_ptr<ui::TableViewDelegate>(self));
    }
    // The order follows Row, with index 0 as MusicRow through index 4 as ClearCacheRow, and
    // numberOfRowsInSection returns this size, 5.
    m_cellArray = {"关闭背景音乐", "关闭音效", "我的收藏", "联系我们", "点击清除缓存"};

    if (auto title = titleLabel()) title->setFont(cartoonFont(kTitleFontSize));
    if (auto back = backBtn()) back->titleLabel()->setFont(cartoonFont(kBackFontSize));

    // Read once: the lines stay as they are while the page is open.
    auto context = appContext();
    // Without an app context every count shows 0.
    if (auto coins = coinLabel()) coins->setText(format("智力值： %d", context ? context->hasHowManyCoin() : 0));
    if (auto counts = winOrFailNumLabel())
        counts->setText(format("答对: %d 答错： %d", context ? context->hasWinNum() : 0, context ? context->hasFailNum() : 0));
    // A reload is needed because the data source was set while m_cellArray was still empty.
    if (table) table->reloadData();
}

std::shared_ptr<ui::TableViewCell> PersonHomeScreen::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                           const ui::IndexPath& indexPath) {
    auto cell = tableView.dequeueReusableCell(kReuseIdentifier, indexPath);
    // The label and switch are found by tag inside the PersonCell layout, and a cell without them
    // is simply left untouched.
    auto label = std::dynamic_pointer_cast<ui::Label>(cell->viewWithTag(kTextTag));
    auto toggle = std::dynamic_pointer_cast<ui::Switch>(cell->viewWithTag(kSwitchTag));
    auto context = appContext();
    // The switch rows act through their switch only: a tap beside it shows nothing.
    const bool switchRow = indexPath.row == MusicRow || indexPath.row == SoundRow;
    cell->setSelectionStyle(switchRow ? ui::TableViewCellSelectionStyle::None : ui::TableViewCellSelectionStyle::Default);
    if (toggle) {
        // Hidden by default, so rows 2 to 4 in a reused switch cell show no switch.
        toggle->setHidden(true);
        // A reused cell keeps no action of the row it showed before.
        toggle->removeTarget(nullptr, ui::ControlEvent::ValueChanged);
        auto self = std::static_pointer_cast<PersonHomeScreen>(shared_from_this());
        if (indexPath.row == MusicRow) {
            toggle->setHidden(false);
            // On means the music plays, so the switch shows the inverse of noBackgroundMusic. It
            // also shows on when there is no context.
            toggle->setOn(!(context && context->noBackgroundMusic()));
            toggle->addTarget(ui::bind(self, &PersonHomeScreen::handleBackgroundMusic, "handleBackgroundMusic"),
                              ui::ControlEvent::ValueChanged);
        } else if (indexPath.row == SoundRow) {
            toggle->setHidden(false);
            toggle->setOn(!(context && context->noSoundMusic()));
            toggle->addTarget(ui::bind(self, &PersonHomeScreen::handleSoundMusic, "handleSoundMusic"),
                              ui::ControlEvent::ValueChanged);
        }
    }
    const auto row = std::size_t(indexPath.row);
    // Negative rows are rejected before the converted index is used, since converting them to
    // size_t would wrap them to a huge value.
    if (label && indexPath.row >= 0 && row < m_cellArray.size()) label->setText(m_cellArray[row]);
    return cell;
}

void PersonHomeScreen::didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    // No row stays marked once it has done its work.
    tableView.deselectRowAtIndexPath(indexPath, true);
    switch (indexPath.row) {
        case CollectRow:
            if (isReadyToPush()) openMyCollect();
            break;
        case AboutRow:
            if (isReadyToPush()) openAboutUs();
            break;
        // Clearing pushes no page, so it skips the isReadyToPush check.
        case ClearCacheRow: clearImageCache(); break;
        default: break;  // the switches act by themselves
    }
}

void PersonHomeScreen::handleBackgroundMusic(ui::Object*) {
    if (auto context = appContext()) context->handleBackgroundMusic();
}

void PersonHomeScreen::handleSoundMusic(ui::Object*) {
    if (auto context = appContext()) context->handleSoundMusic();
}

void PersonHomeScreen::goBack(ui::Object*) {
    // Does nothing if the page is not inside a navigation controller.
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void PersonHomeScreen::clearImageCache() {
    // The queued work holds only a weak reference, so it never keeps the page alive while the disk
    // is cleared.
    auto weak = foundation::weakOf(*this);
    // The loader is made here, on the main thread, if nothing has made it yet.
    auto* loader = &net::ImageLoader::shared();
    foundation::DispatchQueue::global().async([weak, loader] {
        // The loader deletes on its own queue; the notice does not wait for it.
        loader->clearDisk();
        // The notice is posted back to the main run loop because it touches views.
        foundation::RunLoop::main().post(weak, [](PersonHomeScreen& self) { self.didAskToClearCache(); });
    });
}

void PersonHomeScreen::didAskToClearCache() {
    if (auto table = myTableView()) table->reloadData();
    // Each clear creates a new notice and adds it to the view.
    m_popView = PopView::createCentred("已清除", "checkmark.png");
    view()->addSubview(m_popView);
}

// The phone and tablet subclasses differ only in which goToVC destination they call.
void PersonHomeVC::openMyCollect() { goToVC::sharedInstance().goToMyCollect(); }
void PersonHomeVC::openAboutUs() { goToVC::sharedInstance().goToAboutUs(); }
void PersonHomeD::openMyCollect() { goToVC::sharedInstance().goToMyCollectD(); }
void PersonHomeD::openAboutUs() { goToVC::sharedInstance().goToAboutUsD(); }

namespace PersonalClasses {

void registerClasses() {
    static std::once_flag once;
    // call_once also makes any concurrent caller wait until the first registration has finished.
    std::call_once(once, [] {
        ui::NibRegistry::registerOwner("PersonHomeVC", [] { return std::make_shared<PersonHomeVC>("PersonHomeVC"); });
        ui::NibRegistry::registerOwner("PersonHomeD", [] { return std::make_shared<PersonHomeD>("PersonHomeD"); });
        // The cell's layout file is registered with a factory that creates no owner object.
        ui::NibRegistry::registerOwner(PersonHomeScreen::kCellNibName, [] { return nullptr; });
    });
}

}  // namespace PersonalClasses
