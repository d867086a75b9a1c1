#include "screens/game/GamePlayScreen.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "Src/Tool/MHandle.h"
#include "data/FMDBManager.h"
#include "data/HistoryObjManager.h"
#include "data/PuzzleObjManager.h"
#include "data/UserDataBasic.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "network/AFGetData.h"
#include "network/PuzzleServerProtocol.h"
#include "screens/AdSettings.h"
#include "context/AppContext.h"
#include "screens/PuzzlePicture.h"
#include "screens/game/AnswerCell.h"
#include "screens/game/GameClasses.h"
#include "screens/goToVC.h"
#include "social/ShareInfoObj.h"
#include "ui/Application.h"
#include "ui/Device.h"
#include "ui/Window.h"
#include "views/CartoonFont.h"
#include "views/KpSize.h"
#include "views/PopManager.h"
#include "views/PopNewView.h"

using foundation::Value;

namespace {

constexpr double kTitleFontSize = 19;
constexpr double kButtonCornerRadius = 3;
constexpr double kHeaderBottomGap = 20;

constexpr const char* kPlayTitle = "Tollivar";
constexpr const char* kViewTitle = "查看题目";
constexpr const char* kNetworkToast = "请检查网络连接";
constexpr const char* kEmptyCategoryToast = "当前分类并没题目";
constexpr const char* kShareTips = "提示:分享给朋友，既能炫耀，还能加积分！";
constexpr const char* kSkipTips = "提示:不会可以求助朋友哦，还会增加智力值！";

// Result dialog tags: the answer state they report.
constexpr int kTagNoAnswer = 0;
constexpr int kTagRight = 1;
constexpr int kTagWrong = 2;

// Dialog buttons by index; the left one (0) never acts here.
constexpr int kButtonMiddle = 1;
constexpr int kButtonRight = 2;

std::string format(const char* pattern, long long value) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, pattern, value);
    return buffer;
}

std::string number(long long value) { return std::to_string(value); }

std::shared_ptr<AppContext> context() { return appContext(); }

void playSound(const char* name) {
    if (auto app = context()) app->playSound(name);
}

void setTitleFont(const std::shared_ptr<ui::Button>& button, double size) {
    if (button && button->titleLabel()) button->titleLabel()->setFont(cartoonFont(size));
}

// The same pixels shown `factor` times larger: the buttons' icons are drawn for the phone.
std::shared_ptr<ui::Image> enlarged(const std::shared_ptr<ui::Image>& image, double factor) {
    if (!image || factor == 1) return image;
    auto copy = std::make_shared<ui::Image>(image->pixelWidth(), image->pixelHeight(), image->scale() / factor);
    std::copy(image->data(), image->data() + std::min(image->byteSize(), copy->byteSize()), copy->data());
    return copy;
}

// Screens shorter than this (the 3.5-inch phone) tighten the puzzle header, so that the answer
// rows start within the list rather than below its bottom edge.
constexpr double kShortScreenHeight = 568;
constexpr ui::EdgeInsets kShortHeaderInsets{6, 0, 0, 0};
constexpr double kShortHeaderSpacing = 6;

}  // namespace

GamePlayScreen::GamePlayScreen(std::string nibName) : BaseViewController(std::move(nibName)) {
    GameClasses::registerClasses();
}

std::vector<ui::Outlet> GamePlayScreen::outlets() {
    auto list = BaseViewController::outlets();
    list.push_back(ui::outlet("navTopContentView", m_navTopContentView));
    list.push_back(ui::outlet("titleLabel", m_titleLabel));
    list.push_back(ui::outlet("backBtn", m_backBtn));
    list.push_back(ui::outlet("personCenterBtn", m_personCenterBtn));
    list.push_back(ui::outlet("infoLabel", m_infoLabel));
    list.push_back(ui::outlet("myTableView", m_myTableView));
    list.push_back(ui::outlet("tableHeaderView", m_tableHeaderView));
    list.push_back(ui::outlet("categoryLabel", m_categoryLabel));
    list.push_back(ui::outlet("difficultLabel", m_difficultLabel));
    list.push_back(ui::outlet("puzzleLabel", m_puzzleLabel));
    list.push_back(ui::outlet("chooseLabel", m_chooseLabel));
    list.push_back(ui::outlet("puzzleImageView", m_puzzleImageView));
    list.push_back(ui::outlet(pictureFrameOutletName(), m_puzzleImageBgView));
    list.push_back(ui::outlet("puzzleImageViewHeight", m_puzzleImageViewHeight));
    list.push_back(ui::outlet("lastBtn", m_lastBtn));
    list.push_back(ui::outlet("answerBtn", m_answerBtn));
    list.push_back(ui::outlet("nextBtn", m_nextBtn));
    list.push_back(ui::outlet("tipsBtn", m_tipsBtn));
    list.push_back(ui::outlet("helpBtn", m_helpBtn));
    list.push_back(ui::outlet("collectBtn", m_collectBtn));
    return list;
}

std::vector<ui::Action> GamePlayScreen::actions() {
    auto list = BaseViewController::actions();
    list.push_back(ui::action("answerBtnClick", this, &GamePlayScreen::answerBtnClick));
    list.push_back(ui::action("nextBtnClick", this, &GamePlayScreen::nextBtnClick));
    list.push_back(ui::action("lastBtnClick", this, &GamePlayScreen::lastBtnClick));
    list.push_back(ui::action("tipsBtnClick", this, &GamePlayScreen::tipsBtnClick));
    list.push_back(ui::action("helpBtnClick", this, &GamePlayScreen::helpBtnClick));
    list.push_back(ui::action("collectBtnClick", this, &GamePlayScreen::collectBtnClick));
    list.push_back(ui::action("goBack", this, &GamePlayScreen::goBack));
    list.push_back(ui::action("goToPersonHome", this, &GamePlayScreen::goToPersonHome));
    list.push_back(ui::action("showBigPic", this, &GamePlayScreen::showBigPic));
    return list;
}

// ---- loading ----

void GamePlayScreen::viewDidLoad() {
    BaseViewController::viewDidLoad();
    showBannerAD();
    const Look style = look();
    drawNavTopContentView(m_navTopContentView, style.topBarShadow);

    m_puzzlesArray.clear();

    // The list is wired before the first puzzle shows, so that its rows have their cells.
    auto self = std::static_pointer_cast<GamePlayScreen>(shared_from_this());
    if (auto table = myTableView()) {
        table->registerNib(cellNibName(), cellReuseIdentifier());
        table->setRowHeight(style.answerRowHeight);
        table->setDataSource(std::weak_ptr<ui::TableViewDataSource>(self));
        table->setDelegate(std::weak_ptr<ui::TableViewDelegate>(self));
        table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
        if (m_tableHeaderView) table->setTableHeaderView(m_tableHeaderView);
    }

    // Before the first puzzle shows: the header's height and the answer button's icon are set
    // by each display.
    for (const auto& button : {lastBtn(), nextBtn(), answerBtn(), tipsBtn(), helpBtn(), collectBtn()}) {
        if (!button || style.iconScale == 1) continue;
        // Both read first: a state without an image of its own shows the normal one.
        auto normal = button->imageForState(ui::ControlState::Normal);
        auto selected = button->imageForState(ui::ControlState::Selected);
        button->setImage(enlarged(normal, style.iconScale), ui::ControlState::Normal);
        if (selected != normal) button->setImage(enlarged(selected, style.iconScale), ui::ControlState::Selected);
    }
    if (m_tableHeaderView && m_tableHeaderView->stackLayout().enabled &&
        ui::Screen::main().bounds().height() < kShortScreenHeight) {
        auto stack = m_tableHeaderView->stackLayout();
        stack.insets = kShortHeaderInsets;
        stack.spacing = kShortHeaderSpacing;
        m_tableHeaderView->setStackLayout(stack);
    }
    if (isViewMode()) {
        m_puzzleObj = m_collectPuzzleObj;
        if (auto title = titleLabel()) title->setText(kViewTitle);
        configGameInfoAndIsFromCollect(true);
        if (auto person = personCenterBtn()) person->setHidden(true);
    } else {
        if (auto title = titleLabel()) title->setText(kPlayTitle);
        if (FMDBManager::isReady()) {
            resumeOrFetch();
        } else {
            // The store's first use: its open (the key derivation, tens of milliseconds) runs on a
            // worker while the screen slides in, and the stored rows decide once it is done.
            std::weak_ptr<GamePlayScreen> weak = self;
            FMDBManager::openInBackground([weak] {
                auto screen = weak.lock();
                // Popped meanwhile: nothing is asked for a screen that has gone.
                if (screen && !screen->m_leaving && screen->navigationController()) screen->resumeOrFetch();
            });
        }
    }

    if (auto table = myTableView()) MHandle::sharedInstance().setExtraCellLineHidden(*table);

    for (const auto& button : {lastBtn(), nextBtn(), answerBtn(), tipsBtn(), helpBtn(), collectBtn()})
        if (button) button->layer().setCornerRadius(kButtonCornerRadius);
    if (auto title = titleLabel()) title->setFont(cartoonFont(kTitleFontSize));
    if (auto label = categoryLabel()) label->setFont(cartoonFont(style.categoryFont));
    if (auto label = difficultLabel()) label->setFont(cartoonFont(style.categoryFont));
    setTitleFont(answerBtn(), style.answerButtonFont);
    for (const auto& button : {tipsBtn(), helpBtn(), collectBtn()}) setTitleFont(button, style.sideButtonFont);
    for (const auto& button : {lastBtn(), nextBtn()}) setTitleFont(button, style.moveButtonFont);
    if (auto label = infoLabel()) label->setFont(cartoonFont(style.infoFont));
    setTitleFont(backBtn(), style.backFont);

    loadScreenAd();
    updateCoins();
}

void GamePlayScreen::resumeOrFetch() {
    m_positionRead = true;
    // The stored rows decide between resuming and fetching the first page; read them once.
    auto& history = HistoryObjManager::sharedInstance();
    const auto stored = history.getCurrentPuzzleWithCategoryId(m_categoryId);
    if (!stored.empty()) {
        m_puzzlesArray = PuzzleObjManager::sharedInstance().convertToObjArrayWithDictArray(stored);
        m_index = history.getHasPlayedPuzzleNumberWithCategoryId(m_categoryId);
        // Every stored puzzle played: the last one shows again rather than nothing.
        if (!m_puzzlesArray.empty() && m_index >= static_cast<std::int32_t>(m_puzzlesArray.size()))
            m_index = static_cast<std::int32_t>(m_puzzlesArray.size()) - 1;
        showPuzzleAt(m_index);
    } else {
        m_index = 0;
        m_page = 0;
        getPuzzleDataWithFirstPage(true);
    }
}

void GamePlayScreen::viewDidAppear(bool animated) {
    BaseViewController::viewDidAppear(animated);
    if (auto held = std::exchange(m_heldPageAnswer, std::nullopt)) onPageAnswer(held->result, held->success, held->firstPage);
}

void GamePlayScreen::viewWillDisappear(bool animated) {
    BaseViewController::viewWillDisappear(animated);
    // Popped by any path: whatever answers later belongs to no screen on show.
    if (auto navigation = navigationController()) {
        const auto& stack = navigation->viewControllers();
        if (std::none_of(stack.begin(), stack.end(), [this](const auto& c) { return c.get() == this; }))
            m_leaving = true;
    }
    // Sent with the user record as how far the player got; not known yet while the store that
    // holds it is still opening (left during a slow open: what was recorded stands).
    if (isViewMode() || m_positionRead) UserDataBasic::setIntValue(m_index, UDKey::HasPassIndex);
}

void GamePlayScreen::didMoveToParentViewController(const std::shared_ptr<ui::ViewController>& parent) {
    BaseViewController::didMoveToParentViewController(parent);
    if (parent) return;
    // The back button, the edge swipe, the delayed leave, or taken from under another screen:
    // an answer still on its way (or held for the swipe's end) belongs to no screen now.
    m_leaving = true;
    m_heldPageAnswer.reset();
    if (auto task = std::exchange(m_pageTask, nullptr)) task->cancel();
    if (std::exchange(m_loadingPage, false)) PopManager::sharedInstance().hideWaitView();
}

void GamePlayScreen::getPuzzleDataWithFirstPage(bool firstPage) {
    const std::string url = PuzzleServerProtocol::puzzlePageUrl(m_categoryId, m_page, kPageSize);
    PopManager::sharedInstance().showWaitViewNeedMaskView(false);
    m_loadingPage = true;
    // The completion keeps the screen until it has run.
    auto self = std::static_pointer_cast<GamePlayScreen>(shared_from_this());
    m_pageTask = AFGetData::sharedInstance().startGet(url, true, [self, firstPage](const Value& result, bool success) {
        self->onPageAnswer(result, success, firstPage);
    });
}

void GamePlayScreen::onPageAnswer(const Value& result, bool success, bool firstPage) {
    // Storing a page and showing it take longer than a frame: not while this screen slides in by
    // its push, nor while the player's swipe may still take it away. viewDidAppear handles it (a
    // screen swiped away takes it along).
    if (auto navigation = navigationController()) {
        const bool swipedAway = navigation->isInteractivelyPopping(*this) && appearance() == Appearance::Disappearing;
        const bool slidingIn = appearance() == Appearance::Appearing && navigation->topViewController().get() == this;
        if (swipedAway || slidingIn) {
            m_heldPageAnswer = HeldPageAnswer{result, success, firstPage};
            return;
        }
    }
    m_loadingPage = false;
    m_pageTask.reset();
    const bool chargeSkip = std::exchange(m_skipChargeOnArrival, false);
    // Popped or being popped (the back button cancels the request): nothing here is on screen
    // any more, and the spinner, the toast and the index belong to the screens that are.
    if (m_leaving || !navigationController()) return;
    PopManager::sharedInstance().hideWaitView();
    if (!success) {
        if (firstPage) {
            leaveWithMessage(kNetworkToast);
        } else {
            // The player stays on the puzzle before the page and can move on again to retry.
            m_index -= 1;
            PopManager::sharedInstance().showMessage(kNetworkToast, PopNewView::kLocationTop, view());
        }
        return;
    }
    const std::int32_t target = m_index;
    if (firstPage)
        handleFirstPuzzleDataWithRequest(result);
    else
        handleOtherPuzzleDataWithRequest(result);
    // A paid skip is charged only once it has reached the puzzle it was paid for.
    const bool arrived = m_index == target && m_puzzleObj && target < static_cast<std::int32_t>(m_puzzlesArray.size()) &&
                         m_puzzlesArray[static_cast<std::size_t>(target)] == m_puzzleObj;
    if (chargeSkip && arrived)
        if (auto app = context()) app->subCoin(kSkipCoins);
}

void GamePlayScreen::leaveWithMessage(const std::string& message) {
    // Under another screen (the personal page pushed meanwhile) the toast goes where it is seen.
    auto navigation = navigationController();
    auto top = navigation ? navigation->topViewController() : nullptr;
    PopManager::sharedInstance().showMessage(message, PopNewView::kLocationTop, top ? top->view() : view());
    foundation::RunLoop::main().after(kLeaveDelay, foundation::weakOf(*this),
                                      [](GamePlayScreen& self) { self.leaveOnItsOwn(); });
}

void GamePlayScreen::leaveOnItsOwn() {
    auto navigation = navigationController();
    // Gone already, or leaving by the back button: nothing left to do.
    if (m_leaving || !navigation) return;
    m_leaving = true;
    // Its own request goes when the navigation lets go of it (didMoveToParentViewController);
    // one the home screen has started meanwhile goes on.
    if (navigation->topViewController().get() == this) {
        navigation->popViewControllerAnimated(true);
        return;
    }
    auto stack = navigation->viewControllers();
    std::erase_if(stack, [this](const auto& c) { return c.get() == this; });
    navigation->setViewControllers(std::move(stack), false);
}

bool GamePlayScreen::showsPuzzle(const std::string& onlyId) const {
    return !m_leaving && !m_loadingPage && m_puzzleObj && m_puzzleObj->onlyId == onlyId;
}

void GamePlayScreen::storePage(const Value& result) {
    const Value& records = result.isDictionary() ? result["records"] : Value();
    if (!records.isArray() || records.asArray().empty()) return;
    // A page holds what was asked for: a server that sends a whole category in one answer would
    // hold the main loop for seconds while it is stored. Later positions come with their pages.
    const auto& all = records.asArray();
    if (all.size() <= static_cast<std::size_t>(kPageSize)) {
        HistoryObjManager::sharedInstance().savePageRecords(records, m_categoryId);
        return;
    }
    const Value page(Value::Array(all.begin(), all.begin() + kPageSize));
    HistoryObjManager::sharedInstance().savePageRecords(page, m_categoryId);
}

void GamePlayScreen::handleFirstPuzzleDataWithRequest(const Value& result) {
    const Value& records = result.isDictionary() ? result["records"] : Value();
    if (!records.isArray() || records.asArray().empty()) {
        leaveWithMessage(kEmptyCategoryToast);
        return;
    }
    storePage(result);
    getPuzzleObjFromDB();
    // Nothing could be stored or read back (an unusable store): as a category without puzzles.
    if (m_puzzlesArray.empty()) leaveWithMessage(kEmptyCategoryToast);
}

void GamePlayScreen::handleOtherPuzzleDataWithRequest(const Value& result) {
    storePage(result);
    getPuzzleObjFromDB();
}

void GamePlayScreen::getPuzzleObjFromDB() {
    m_puzzlesArray = PuzzleObjManager::sharedInstance().convertToObjArrayWithDictArray(
        HistoryObjManager::sharedInstance().getCurrentPuzzleWithCategoryId(m_categoryId));
    const auto count = static_cast<std::int32_t>(m_puzzlesArray.size());
    if (m_index >= count && m_index > 0) {
        // The page brought nothing at this position: the category ends at the last puzzle.
        m_categoryEnded = true;
        m_index = std::max(0, std::min(m_index - 1, count - 1));
    }
    showPuzzleAt(m_index);
}

void GamePlayScreen::showPuzzleAt(std::int32_t position) {
    if (position < 0 || position >= static_cast<std::int32_t>(m_puzzlesArray.size())) return;
    m_puzzleObj = m_puzzlesArray[static_cast<std::size_t>(position)];
    configGameInfoAndIsFromCollect(false);
}

// ---- display ----

void GamePlayScreen::configGameInfoAndIsFromCollect(bool isFromCollect) {
    if (!m_puzzleObj) return;
    const PuzzleObj& puzzle = *m_puzzleObj;
    if (auto label = categoryLabel()) label->setText(puzzle.categoryName);
    if (auto label = difficultLabel()) label->setText(format("难度：%lld", puzzle.difficult));
    if (auto label = puzzleLabel()) label->setText(puzzle.title);

    puzzle_picture::show(puzzle.imageSrc, puzzleImageFrame(), m_puzzleImageViewHeight, puzzleImageView());

    auto table = myTableView();
    if (m_tableHeaderView) {
        m_tableHeaderView->setNeedsLayout();
        m_tableHeaderView->layoutIfNeeded();
        if (auto choose = chooseLabel()) KpSize::setHeight(*m_tableHeaderView, KpSize::bottom(*choose) + kHeaderBottomGap);
        if (table) table->setTableHeaderView(m_tableHeaderView);
    }

    m_selectedIndexPath.reset();
    if (table) table->reloadData();

    auto next = nextBtn();
    auto last = lastBtn();
    if (isFromCollect) {
        if (next) next->setHidden(true);
        if (last) last->setHidden(true);
    } else {
        if (next) next->setHidden(!canGoToNext());
        if (last) last->setHidden(false);
        attachSwipeRecognizers();
    }
    if (auto collect = collectBtn()) collect->setSelected(puzzle.isCollect);
    if (m_index == 0 && last) last->setHidden(true);
    resetResultButton();
}

bool GamePlayScreen::canGoToNext() const {
    if (isViewMode()) return false;
    const std::int32_t next = m_index + 1;
    if (next < static_cast<std::int32_t>(m_puzzlesArray.size())) return true;
    // Past the loaded puzzles only a new page can bring more, and only while pages come full.
    return !m_categoryEnded && next % kPageSize == 0 &&
           static_cast<std::int32_t>(m_puzzlesArray.size()) == next;
}

void GamePlayScreen::attachSwipeRecognizers() {
    if (m_swipesAttached || !m_tableHeaderView) return;
    m_swipesAttached = true;
    auto self = std::static_pointer_cast<GamePlayScreen>(shared_from_this());
    m_tableHeaderView->addGestureRecognizer(std::make_shared<ui::SwipeGestureRecognizer>(
        ui::bind(self, &GamePlayScreen::changePuzzle, "changePuzzle"), ui::SwipeDirection::Left));
    m_tableHeaderView->addGestureRecognizer(std::make_shared<ui::SwipeGestureRecognizer>(
        ui::bind(self, &GamePlayScreen::changePuzzle, "changePuzzle"), ui::SwipeDirection::Right));
}

void GamePlayScreen::resetResultButton() {
    if (!m_puzzleObj) return;
    auto answer = answerBtn();
    auto next = nextBtn();
    const char* answerTitle = nullptr;
    const char* image = nullptr;
    const char* nextTitle = nullptr;
    bool takesTouches = false;
    switch (m_puzzleObj->type) {
        case 0: answerTitle = "提交答案", image = "pencil.png", nextTitle = "跳过", takesTouches = true; break;
        case 1: answerTitle = "答对了", image = "happy.png", nextTitle = "下一题"; break;
        case 2: answerTitle = "答错了", image = "sad.png", nextTitle = "下一题"; break;
        default: return;
    }
    if (answer) {
        answer->setTitle(std::string(answerTitle));
        answer->setImage(enlarged(ui::Image::named(image), look().iconScale));
        answer->setUserInteractionEnabled(takesTouches);
    }
    if (next) next->setTitle(std::string(nextTitle));
}

// ---- the answer list ----

int GamePlayScreen::numberOfRowsInSection(ui::TableView&, int) {
    return m_puzzleObj ? static_cast<int>(m_puzzleObj->answersArray.size()) : 0;
}

std::shared_ptr<ui::TableViewCell> GamePlayScreen::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                         const ui::IndexPath& indexPath) {
    auto cell = tableView.dequeueReusableCell(cellReuseIdentifier(), indexPath);
    auto answerCell = std::dynamic_pointer_cast<AnswerCell>(cell);
    const auto row = static_cast<std::size_t>(indexPath.row);
    if (answerCell && m_puzzleObj && row < m_puzzleObj->answersArray.size() && m_puzzleObj->answersArray[row]) {
        answerCell->configCellWithAnswerObj(*m_puzzleObj->answersArray[row]);
        if (auto background = answerCell->bgView())
            background->setBackgroundColor(m_selectedIndexPath == indexPath ? highlightColor() : ui::Color::white());
    }
    return cell;
}

void GamePlayScreen::didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    const auto row = static_cast<std::size_t>(indexPath.row);
    if (!m_puzzleObj || row >= m_puzzleObj->answersArray.size() || !m_puzzleObj->answersArray[row]) return;
    auto tapped = std::dynamic_pointer_cast<AnswerCell>(tableView.cellForRowAtIndexPath(indexPath));
    m_puzzleObj->type = m_puzzleObj->answersArray[row]->isCorrect ? 1 : 2;
    if (m_selectedIndexPath) {
        if (auto before = std::dynamic_pointer_cast<AnswerCell>(tableView.cellForRowAtIndexPath(*m_selectedIndexPath)))
            if (auto background = before->bgView()) background->setBackgroundColor(ui::Color::white());
    }
    if (tapped)
        if (auto background = tapped->bgView()) background->setBackgroundColor(highlightColor());
    m_selectedIndexPath = indexPath;
}

// ---- points ----

void GamePlayScreen::updateCoins() {
    auto app = context();
    if (!app) return;
    if (UserDataBasic::getIntValueForKey(UDKey::FirstLaunchInitCoin) == 0) {
        // The flag first: addCoin redraws this line through updateCoins, which must then load.
        UserDataBasic::setIntValue(1, UDKey::FirstLaunchInitCoin);
        app->addCoin(kFirstVisitCoins);
    } else {
        app->setHasHowManyCoin(static_cast<std::int32_t>(UserDataBasic::getIntValueForKey(UDKey::HasHowManyCoins)));
    }
    if (auto label = infoLabel())
        label->setText("当前智力值：" + number(app->hasHowManyCoin()) + "  此题答对 +" + number(kRightCoins) +
                       "  答错 -" + number(kWrongCoins) + "  分享 +" + number(kShareCoins));
}

bool GamePlayScreen::IsNoCoin() const {
    auto app = context();
    return app && app->hasHowManyCoin() == 0;
}

std::shared_ptr<CustomPopView> GamePlayScreen::makeDialog() {
    return CustomPopView::create(ui::Screen::main().bounds());
}

void GamePlayScreen::handleNoCoinPop() {
    m_noCoinPopView = makeDialog();
    m_noCoinPopView->showPopViewInView(view(), "智力值不足啦~", "可通过分享好友或每日签到\n获取等多智力值!", std::nullopt,
                                       "我知道啦", std::nullopt, std::nullopt,
                                       std::weak_ptr<KpAlertViewDelegate>(
                                           std::static_pointer_cast<GamePlayScreen>(shared_from_this())),
                                       true);
}

// ---- answering ----

void GamePlayScreen::answerBtnClick(ui::Object*) {
    // While a page is on its way the puzzle on screen is no longer the one being played.
    if (!m_puzzleObj || m_loadingPage || m_leaving) return;
    if (IsNoCoin()) {
        handleNoCoinPop();
        return;
    }
    const std::int32_t type = m_puzzleObj->type;
    if (type != 0 && type != 1 && type != 2) return;
    // A result is paid and counted once per puzzle, however the button is reached again.
    if (type != 0 && m_scoredPuzzles.count(m_puzzleObj->onlyId)) return;
    // A scored result is stored before it is paid: one that cannot be kept would be paid again
    // on every visit.
    if (type != 0 && !HistoryObjManager::sharedInstance().recordSubmission(m_puzzleObj->onlyId, type)) {
        showStoreFailure();
        return;
    }
    if (type != 0) m_scoredPuzzles.insert(m_puzzleObj->onlyId);
    auto app = context();
    if (type == 1) {
        playSound("correct");
        if (app) {
            app->addCoin(kRightCoins);
            app->addHasWinNum();
        }
    } else if (type == 2) {
        playSound("error");
        if (app) {
            app->subCoin(kWrongCoins);
            app->addHasFailNum();
        }
    }
    showResultDialog(type);
    if (type == 0) HistoryObjManager::sharedInstance().recordSubmission(m_puzzleObj->onlyId, type);
    resetResultButton();
}

void GamePlayScreen::showStoreFailure() {
    // No handler matches it: its button only closes it.
    m_storeFailurePopView = makeDialog();
    m_storeFailurePopView->showPopViewInView(view(), "保存失败", "存储空间不足或无法写入，\n本题结果没能保存，智力值不变", std::nullopt,
                              "我知道了", std::nullopt, std::nullopt, {}, true);
}

void GamePlayScreen::showResultDialog(std::int32_t type) {
    m_resultPopView = makeDialog();
    m_resultPuzzle = m_puzzleObj ? m_puzzleObj->onlyId : std::string();
    auto delegate = std::weak_ptr<KpAlertViewDelegate>(std::static_pointer_cast<GamePlayScreen>(shared_from_this()));
    auto& dialog = *m_resultPopView;
    // "炫耀+20" and "求助+20" read 20 though the help share they start pays kShareCoins: fixed
    // texts, not an amount of ours.
    switch (type) {
        case 0:
            dialog.showPopViewInView(view(), "请选择答案", "你还没有选择答案哦，\n 发挥你的聪明才智吧~", std::nullopt,
                                     "我知道了", std::nullopt, std::nullopt, delegate, true);
            dialog.setTag(kTagNoAnswer);
            break;
        case 1:
            dialog.showPopViewInView(view(), "恭喜，答对了!", "智力值 +" + number(kRightCoins), std::string(kShareTips),
                                     "炫耀+20", std::nullopt, std::string("下一题"), delegate, true);
            dialog.setTag(kTagRight);
            break;
        default:
            dialog.showPopViewInView(view(), "很遗憾，答错了!", "智力值 -" + number(kWrongCoins),
                                     std::string(kShareTips), "求助+20", std::nullopt, std::string("取消"), delegate,
                                     true);
            dialog.setTag(kTagWrong);
            break;
    }
}

// ---- moving on ----

void GamePlayScreen::nextBtnClick(ui::Object*) {
    if (!m_puzzleObj || m_loadingPage || m_leaving) return;
    if (m_puzzleObj->type != 0)
        goToNext();
    else if (canGoToNext())
        showSkipDialog(false);
}

void GamePlayScreen::lastBtnClick(ui::Object*) { goToLast(); }

void GamePlayScreen::changePuzzle(ui::Object* sender) {
    auto* swipe = dynamic_cast<ui::SwipeGestureRecognizer*>(sender);
    if (!swipe || !m_puzzleObj || m_leaving) return;
    if (swipe->direction() == ui::SwipeDirection::Left && !m_loadingPage) {
        if (m_puzzleObj->type != 0)
            goToNext();
        else if (canGoToNext())
            showSkipDialog(true);
    }
    if (swipe->direction() == ui::SwipeDirection::Right) goToLast();
    chooseAd();
}

void GamePlayScreen::showSkipDialog(bool fromSwipe) {
    m_skipPopView = makeDialog();
    m_skipPuzzle = m_puzzleObj ? m_puzzleObj->onlyId : std::string();
    auto delegate = std::weak_ptr<KpAlertViewDelegate>(std::static_pointer_cast<GamePlayScreen>(shared_from_this()));
    const std::string help = "求助+" + number(kShareCoins);
    // The swipe's dialog reads 5 though either way charges kSkipCoins: a fixed text, not our amount.
    if (fromSwipe)
        m_skipPopView->showPopViewInView(view(), "提示", "'跳过此题'需耗费5智力值", std::string(kSkipTips), help,
                                         std::string("取消"), std::string("仍跳过"), delegate, true);
    else
        m_skipPopView->showPopViewInView(view(), "提示", "'跳过此题'需耗费" + number(kSkipCoins) + "智力值",
                                         std::string(kSkipTips), help, std::nullopt, std::string("仍跳过"), delegate,
                                         true);
}

void GamePlayScreen::chooseAd() {
    if (m_index % 3 == 0)
        showScreenAd();
    else
        showBannerAD();
}

void GamePlayScreen::goToNext() {
    // No puzzle to move to (the end of the category, view mode) or a page on its way: the
    // screen stays as it is.
    if (!m_puzzleObj || m_loadingPage || !canGoToNext()) return;
    markShownPuzzlePlayed();
    if (IsNoCoin()) {
        handleNoCoinPop();
        return;
    }
    m_index += 1;
    chooseAd();
    if (m_index >= kPageSize && m_index % kPageSize == 0) {
        m_page = m_index / kPageSize;
        getPuzzleDataWithFirstPage(false);
    } else {
        showPuzzleAt(m_index);
    }
}

void GamePlayScreen::goToLast() {
    if (m_index == 0 || m_loadingPage || isViewMode()) return;
    m_index -= 1;
    showPuzzleAt(m_index);
}

// ---- dialogs ----

void GamePlayScreen::popView(CustomPopView& dialog, int clickedButtonAtIndex) {
    // Each dialog acts once: its field is let go before acting, so the same dialog reached
    // again matches nothing.
    if (m_resultPopView.get() == &dialog) {
        auto keep = std::move(m_resultPopView);
        if (!showsPuzzle(m_resultPuzzle)) return;
        const int tag = dialog.tag();
        if (clickedButtonAtIndex == kButtonMiddle && (tag == kTagRight || tag == kTagWrong)) {
            playSound("enter");
            handleShare();
        } else if (clickedButtonAtIndex == kButtonRight && tag == kTagRight) {
            playSound("cancel");
            goToNext();
        }
    } else if (m_tipPopView.get() == &dialog) {
        auto keep = std::move(m_tipPopView);
        if (!showsPuzzle(m_tipPuzzle)) return;
        if (clickedButtonAtIndex == kButtonMiddle) {
            playSound("enter");
            if (auto app = context()) app->subCoin(kAnalysisCoins);
            openAnalysis(m_puzzleObj);
        } else if (clickedButtonAtIndex == kButtonRight) {
            playSound("cancel");
        }
    } else if (m_skipPopView.get() == &dialog) {
        auto keep = std::move(m_skipPopView);
        if (!showsPuzzle(m_skipPuzzle)) return;
        if (clickedButtonAtIndex == kButtonMiddle) {
            playSound("enter");
            handleShare();
        } else if (clickedButtonAtIndex == kButtonRight) {
            playSound("cancel");
            // The charge goes with the move it buys: none when there is nowhere to move.
            if (!canGoToNext()) return;
            const std::int32_t next = m_index + 1;
            if (next % kPageSize == 0 && !IsNoCoin()) {
                // The move waits for its page; the page's answer charges it, or not.
                m_skipChargeOnArrival = true;
                goToNext();
                if (!m_loadingPage) m_skipChargeOnArrival = false;
                return;
            }
            if (auto app = context()) app->subCoin(kSkipCoins);
            goToNext();
        }
    }
}

// ---- side actions ----

void GamePlayScreen::tipsBtnClick(ui::Object*) {
    if (!m_puzzleObj || m_loadingPage || m_leaving) return;
    if (IsNoCoin()) {
        handleNoCoinPop();
        return;
    }
    m_tipPopView = makeDialog();
    m_tipPuzzle = m_puzzleObj->onlyId;
    m_tipPopView->showPopViewInView(
        view(), "提示", "'查看解析'需要耗费" + number(kAnalysisCoins) + "智力值",
        std::string("提示：求助朋友可以加智力值！"), "确认查看", std::nullopt, std::string("取消"),
        std::weak_ptr<KpAlertViewDelegate>(std::static_pointer_cast<GamePlayScreen>(shared_from_this())), true);
}

void GamePlayScreen::helpBtnClick(ui::Object*) { handleShare(); }

void GamePlayScreen::handleShare() {
    if (!m_puzzleObj) return;
    ShareInfoObj info;
    info.shareTitle = "Mazzolin";
    info.shareContent = m_puzzleObj->title;
    info.shareUrl = PuzzleServerProtocol::sharePageUrl(m_puzzleObj->puzzleId);
    info.shareLocalImage = ui::Image::named("logo.png");
    MHandle::sharedInstance().initShareViewWithShareInfoObj(std::move(info), nullptr, &GamePlayScreen::shareFinished);
}

void GamePlayScreen::shareFinished(bool success) {
    auto app = context();
    auto navigation = app ? app->rootNav() : nullptr;
    if (navigation)
        PopManager::sharedInstance().showMessage(success ? "分享成功" : "分享失败", PopNewView::kLocationTop,
                                                 navigation->view());
    if (success && app) app->addCoin(kShareCoins);
}

void GamePlayScreen::collectBtnClick(ui::Object* sender) {
    if (!m_puzzleObj) return;
    PuzzleObj& puzzle = *m_puzzleObj;
    puzzle.isCollect = !puzzle.isCollect;
    if (auto* button = dynamic_cast<ui::Button*>(sender)) button->setSelected(puzzle.isCollect);
    const std::string time = puzzle.isCollect ? MHandle::sharedInstance().getCurrentDateAndTime() : std::string();
    if (puzzle.isCollect) puzzle.collectTime = time;
    HistoryObjManager::sharedInstance().setCollect(puzzle.onlyId, puzzle.isCollect, time);

    m_popView = PopView::createCentred(puzzle.isCollect ? "收藏成功" : "取消收藏成功", "checkmark.png");
    view()->addSubview(m_popView);
}

void GamePlayScreen::goBack(ui::Object*) {
    if (m_leaving) return;
    m_leaving = true;
    goBackWithIsPop(true, true);
}

void GamePlayScreen::goToPersonHome(ui::Object*) {
    if (isReadyToPush()) openPersonCenter();
}

void GamePlayScreen::showBigPic(ui::Object*) {
    if (m_puzzleObj) goToVC::sharedInstance().goToShowBigPicWithImageSrc(m_puzzleObj->imageSrc);
}

// ---- the interstitial ----

void GamePlayScreen::loadScreenAd() {
    m_adScreen = services::InterstitialAd::create(adAppKey(), interstitialPlacementId());
    m_adScreen->setDelegate(
        std::weak_ptr<services::InterstitialAdDelegate>(std::static_pointer_cast<GamePlayScreen>(shared_from_this())));
    m_adScreen->loadAd();
}

void GamePlayScreen::showScreenAd() {
    auto window = ui::Application::shared().keyWindow();
    auto root = window ? window->rootViewController() : nullptr;
    if (m_adScreen && root) m_adScreen->presentFromRootViewController(*root);
}

void GamePlayScreen::interstitialDidLoad(services::InterstitialAd&) { foundation::log("插屏 load success"); }

void GamePlayScreen::interstitialDidPresent(services::InterstitialAd&) {
    closeBannerAD();
    foundation::log("插屏 Success Presented.");
}

void GamePlayScreen::interstitialDidDismiss(services::InterstitialAd&) {
    showBannerAD();
    loadScreenAd();
}
