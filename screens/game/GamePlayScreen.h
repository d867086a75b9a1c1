#pragma once
// What the phone and tablet game screens share: a category's puzzles one at a time (play mode,
// from the home grid) or one favourite puzzle (view mode, from the favourites list); the pages
// fetched from the server into the history table and read back; the puzzle header and its
// answer list; answering, moving on, skipping and the points; the analysis gate, the help share,
// the favourite toggle and the interstitial ad. GamePlayVC and GamePlayD only name their layout
// file, cells, look and destinations.
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "data/PuzzleObj.h"
#include "foundation/Value.h"
#include "net/HttpClient.h"
#include "screens/BaseViewController.h"
#include "context/PointsScreen.h"
#include "services/Ads.h"
#include "ui/Button.h"
#include "ui/GestureRecognizer.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/TableView.h"
#include "views/CustomPopView.h"
#include "views/PopView.h"

class GamePlayScreen : public BaseViewController,
                       public PointsScreen,
                       public ui::TableViewDataSource,
                       public ui::TableViewDelegate,
                       public KpAlertViewDelegate,
                       public ui::GestureRecognizerDelegate,
                       public services::InterstitialAdDelegate {
public:
    // Puzzles per server page.
    static constexpr std::int32_t kPageSize = 100;
    // Points: a right answer, a wrong one, a skip, the analysis, a help share, the first visit.
    static constexpr std::int32_t kRightCoins = 20;
    static constexpr std::int32_t kWrongCoins = 20;
    static constexpr std::int32_t kSkipCoins = 20;
    static constexpr std::int32_t kAnalysisCoins = 50;
    static constexpr std::int32_t kShareCoins = 10;
    static constexpr std::int32_t kFirstVisitCoins = 100;
    // How long a leaving toast shows before the screen goes.
    static constexpr double kLeaveDelay = 0.3;
    static ui::Color highlightColor() { return ui::Color::rgb255(180, 180, 180); }

    void viewDidLoad() override;
    // Handles a page answer held while the screen slid in, or while the player's swipe back was
    // under way and snapped back.
    void viewDidAppear(bool animated) override;
    // Keeps the position for the user record (both families).
    void viewWillDisappear(bool animated) override;
    // Off the navigation, whichever way it left: its page request and its spinner go with it.
    void didMoveToParentViewController(const std::shared_ptr<ui::ViewController>& parent) override;

    // ---- loading and paging ----
    // Requests page `page` of the category; the flag picks the handler of the answer.
    void getPuzzleDataWithFirstPage(bool firstPage);
    void handleFirstPuzzleDataWithRequest(const foundation::Value& result);
    void handleOtherPuzzleDataWithRequest(const foundation::Value& result);
    // Reloads puzzlesArray from the table and shows the puzzle at index.
    void getPuzzleObjFromDB();

    // ---- display ----
    void configGameInfoAndIsFromCollect(bool isFromCollect);
    void resetResultButton();

    // ---- moving on, answering, points ----
    void updateCoins() override;
    void answerBtnClick(ui::Object* sender);
    void nextBtnClick(ui::Object* sender);
    void lastBtnClick(ui::Object* sender);
    void changePuzzle(ui::Object* recognizer);
    void goToNext();
    void goToLast();
    bool IsNoCoin() const;
    void handleNoCoinPop();
    void popView(CustomPopView& popView, int clickedButtonAtIndex) override;

    // ---- side actions ----
    void tipsBtnClick(ui::Object* sender);
    void helpBtnClick(ui::Object* sender);
    void handleShare();
    // The share's completion: a toast on the root navigation and, on success, 10 points. It uses
    // nothing of the screen, so it counts the same when the screen has gone meanwhile.
    static void shareFinished(bool success);
    void collectBtnClick(ui::Object* sender);
    void goBack(ui::Object* sender);
    void goToPersonHome(ui::Object* sender);
    // The picture's button (phone fakerBtnClick:, tablet showBigPic:).
    void showBigPic(ui::Object* sender);
    void loadScreenAd();
    void showScreenAd();
    void interstitialDidLoad(services::InterstitialAd& ad) override;
    void interstitialDidPresent(services::InterstitialAd& ad) override;
    void interstitialDidDismiss(services::InterstitialAd& ad) override;

    // ---- the answer list ----
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    // ---- the router's parameters ----
    const std::string& categoryId() const { return m_categoryId; }
    void setCategoryId(std::string categoryId) { m_categoryId = std::move(categoryId); }
    const std::shared_ptr<PuzzleObj>& collectPuzzleObj() const { return m_collectPuzzleObj; }
    void setCollectPuzzleObj(std::shared_ptr<PuzzleObj> puzzle) { m_collectPuzzleObj = std::move(puzzle); }

    // ---- state ----
    bool isViewMode() const { return m_collectPuzzleObj != nullptr; }
    const PuzzleObjArray& puzzlesArray() const { return m_puzzlesArray; }
    std::int32_t index() const { return m_index; }
    std::int32_t page() const { return m_page; }
    const std::shared_ptr<PuzzleObj>& puzzleObj() const { return m_puzzleObj; }
    const std::optional<ui::IndexPath>& selectedIndexPath() const { return m_selectedIndexPath; }
    const std::shared_ptr<CustomPopView>& resultPopView() const { return m_resultPopView; }
    const std::shared_ptr<CustomPopView>& tipPopView() const { return m_tipPopView; }
    const std::shared_ptr<CustomPopView>& skipPopView() const { return m_skipPopView; }
    const std::shared_ptr<CustomPopView>& noCoinPopView() const { return m_noCoinPopView; }
    const std::shared_ptr<PopView>& favouriteNotice() const { return m_popView; }
    const std::shared_ptr<services::InterstitialAd>& adScreen() const { return m_adScreen; }
    // A page request is outstanding.
    bool isLoadingPage() const { return m_loadingPage; }

    // ---- views ----
    const std::shared_ptr<ui::View>& navTopContentView() const { return m_navTopContentView; }
    const std::shared_ptr<ui::View>& tableHeaderView() const { return m_tableHeaderView; }
    std::shared_ptr<ui::Label> titleLabel() const { return m_titleLabel.lock(); }
    std::shared_ptr<ui::Button> backBtn() const { return m_backBtn.lock(); }
    std::shared_ptr<ui::Button> personCenterBtn() const { return m_personCenterBtn.lock(); }
    std::shared_ptr<ui::Label> infoLabel() const { return m_infoLabel.lock(); }
    std::shared_ptr<ui::TableView> myTableView() const { return m_myTableView.lock(); }
    std::shared_ptr<ui::Label> categoryLabel() const { return m_categoryLabel.lock(); }
    std::shared_ptr<ui::Label> difficultLabel() const { return m_difficultLabel.lock(); }
    std::shared_ptr<ui::Label> puzzleLabel() const { return m_puzzleLabel.lock(); }
    std::shared_ptr<ui::Label> chooseLabel() const { return m_chooseLabel.lock(); }
    std::shared_ptr<ui::ImageView> puzzleImageView() const { return m_puzzleImageView.lock(); }
    std::shared_ptr<ui::View> puzzleImageFrame() const { return m_puzzleImageBgView.lock(); }
    const std::shared_ptr<ui::LayoutConstraint>& puzzleImageViewHeight() const { return m_puzzleImageViewHeight; }
    std::shared_ptr<ui::Button> lastBtn() const { return m_lastBtn.lock(); }
    std::shared_ptr<ui::Button> answerBtn() const { return m_answerBtn.lock(); }
    std::shared_ptr<ui::Button> nextBtn() const { return m_nextBtn.lock(); }
    std::shared_ptr<ui::Button> tipsBtn() const { return m_tipsBtn.lock(); }
    std::shared_ptr<ui::Button> helpBtn() const { return m_helpBtn.lock(); }
    std::shared_ptr<ui::Button> collectBtn() const { return m_collectBtn.lock(); }

    std::vector<ui::Outlet> outlets() override;
    std::vector<ui::Action> actions() override;

protected:
    explicit GamePlayScreen(std::string nibName);

    // The family's differences.
    struct Look {
        double answerRowHeight;
        double categoryFont;
        double answerButtonFont;
        double sideButtonFont;  // tips, help, favourite
        double moveButtonFont;  // previous, next
        double infoFont;
        double backFont;
        bool topBarShadow;
        double iconScale;  // the buttons' icons against their phone size
    };
    virtual Look look() const = 0;
    virtual std::string cellNibName() const = 0;
    virtual std::string cellReuseIdentifier() const = 0;
    // The layout file's name for the frame around the picture.
    virtual std::string pictureFrameOutletName() const = 0;
    // Marks the shown puzzle's row played.
    virtual void markShownPuzzlePlayed() = 0;
    virtual void openAnalysis(const std::shared_ptr<PuzzleObj>& puzzle) = 0;
    virtual void openPersonCenter() = 0;

private:
    // Play mode: resumes from the category's stored rows, or asks for its first page when it has none.
    void resumeOrFetch();
    void onPageAnswer(const foundation::Value& result, bool success, bool firstPage);
    // Shows the toast and leaves kLeaveDelay later, unless the screen has gone meanwhile.
    void leaveWithMessage(const std::string& message);
    // The delayed leave: takes this screen (and only it) off the navigation, whichever screen is
    // on top by then.
    void leaveOnItsOwn();
    // Whether a dialog opened for the puzzle with this key may act: that puzzle is still the
    // one shown, no page is on its way and the screen is not leaving.
    bool showsPuzzle(const std::string& onlyId) const;
    // Tells the player that a result could not be stored and so was not paid.
    void showStoreFailure();
    // Stores the records of a page answer; an answer that is no object, or whose "records" is
    // no array, holds none.
    void storePage(const foundation::Value& result);
    // Whether a move forwards can reach a puzzle: one is loaded there, or the position starts a
    // page that the server may still have.
    bool canGoToNext() const;
    void showPuzzleAt(std::int32_t position);
    void attachSwipeRecognizers();
    std::shared_ptr<CustomPopView> makeDialog();
    void showSkipDialog(bool fromSwipe);
    // The interstitial on a multiple of 3, else the banner reloaded.
    void chooseAd();
    void showResultDialog(std::int32_t type);

    // Router parameters and state.
    std::string m_categoryId;
    std::shared_ptr<PuzzleObj> m_collectPuzzleObj;
    PuzzleObjArray m_puzzlesArray;
    std::int32_t m_index = 0;
    bool m_positionRead = false;  // m_index holds the stored position (the store is ready)
    std::int32_t m_page = 0;
    std::shared_ptr<PuzzleObj> m_puzzleObj;
    std::optional<ui::IndexPath> m_selectedIndexPath;
    std::shared_ptr<CustomPopView> m_resultPopView;
    std::shared_ptr<CustomPopView> m_tipPopView;
    std::shared_ptr<CustomPopView> m_skipPopView;
    std::shared_ptr<CustomPopView> m_noCoinPopView;
    std::shared_ptr<CustomPopView> m_storeFailurePopView;
    std::shared_ptr<PopView> m_popView;
    std::shared_ptr<services::InterstitialAd> m_adScreen;
    bool m_loadingPage = false;
    // Popped, leaving on its own, or let go by the navigation: late completions and dialogs do
    // nothing.
    bool m_leaving = false;
    // This screen's page request while it is on its way.
    std::shared_ptr<net::HttpTask> m_pageTask;
    // A page answer that came while this screen slid in, or while the player swiped it away: it
    // is handled when the screen has appeared (or goes with the screen).
    struct HeldPageAnswer {
        foundation::Value result;
        bool success = false;
        bool firstPage = false;
    };
    std::optional<HeldPageAnswer> m_heldPageAnswer;
    // A skip across a page boundary is charged when the page brings the puzzle it moves to.
    bool m_skipChargeOnArrival = false;
    // The puzzle (its key) each dialog was opened for.
    std::string m_resultPuzzle;
    std::string m_tipPuzzle;
    std::string m_skipPuzzle;
    // Set when a later page brought no puzzle at the position it was fetched for: the category
    // ends at the last loaded puzzle.
    bool m_categoryEnded = false;
    bool m_swipesAttached = false;
    // Rows whose scored result this screen has paid and counted.
    std::set<std::string> m_scoredPuzzles;

    // Views.
    std::shared_ptr<ui::View> m_navTopContentView;
    std::shared_ptr<ui::View> m_tableHeaderView;
    std::weak_ptr<ui::Label> m_titleLabel;
    std::weak_ptr<ui::Button> m_backBtn;
    std::weak_ptr<ui::Button> m_personCenterBtn;
    std::weak_ptr<ui::Label> m_infoLabel;
    std::weak_ptr<ui::TableView> m_myTableView;
    std::weak_ptr<ui::Label> m_categoryLabel;
    std::weak_ptr<ui::Label> m_difficultLabel;
    std::weak_ptr<ui::Label> m_puzzleLabel;
    std::weak_ptr<ui::Label> m_chooseLabel;
    std::weak_ptr<ui::ImageView> m_puzzleImageView;
    std::weak_ptr<ui::View> m_puzzleImageBgView;
    std::shared_ptr<ui::LayoutConstraint> m_puzzleImageViewHeight;
    std::weak_ptr<ui::Button> m_lastBtn;
    std::weak_ptr<ui::Button> m_answerBtn;
    std::weak_ptr<ui::Button> m_nextBtn;
    std::weak_ptr<ui::Button> m_tipsBtn;
    std::weak_ptr<ui::Button> m_helpBtn;
    std::weak_ptr<ui::Button> m_collectBtn;
};
