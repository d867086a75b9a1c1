/*
 * Implements the router's destinations. Each one builds its screen through pushScreen or
 * presentScreen, then the private push or present hands it to the app context's root navigation
 * controller. When there is none, it logs a line instead and nothing is shown.
 */
#include "screens/goToVC.h"

#include "foundation/Log.h"
#include "context/AppContext.h"
#include "screens/about/AboutUsScreen.h"
#include "screens/analysis/ShowTipsScreen.h"
#include "screens/bigpic/ShowBigPicVC.h"
#include "screens/favourites/MyCollectScreen.h"
#include "screens/game/GamePlayD.h"
#include "screens/game/GamePlayVC.h"
#include "screens/personal/PersonHomeScreen.h"

// A function-local static, made on the first call. With the private constructor and deleted
// copies, it stays the only instance for the process.
goToVC& goToVC::sharedInstance() {
    static goToVC instance;
    return instance;
}

namespace {
// The root navigation controller; nothing (logged) before the game has one.
std::shared_ptr<ui::NavigationController> rootNavFor(const std::string& what) {
    // A missing app context and a context without a root navigation both give null here. In either
    // case push and present skip the transition after one log line.
    auto context = appContext();
    auto navigation = context ? context->rootNav() : nullptr;
    if (!navigation) foundation::log("router: no root navigation controller to " + what);
    return navigation;
}
}  // namespace

void goToVC::push(const std::shared_ptr<ui::ViewController>& screen) {
    // The log names the screen by its nib name, e.g. "router: no root navigation controller to
    // push GamePlayVC on".
    if (auto navigation = rootNavFor("push " + screen->nibName() + " on")) navigation->pushViewController(screen, true);
}

void goToVC::present(const std::shared_ptr<ui::ViewController>& screen) {
    if (auto navigation = rootNavFor("present " + screen->nibName() + " from"))
        navigation->presentViewController(screen, true);
}

void goToVC::goToPersonCenter() { pushScreen<PersonHomeVC>("PersonHomeVC"); }

void goToVC::goToPersonCenterD() { pushScreen<PersonHomeD>("PersonHomeD"); }

void goToVC::goToMyCollect() { pushScreen<MyCollectVC>("MyCollectVC"); }

void goToVC::goToMyCollectD() { pushScreen<MyCollectD>("MyCollectD"); }

void goToVC::goToShowTipsWithPuzzleObj(const std::shared_ptr<PuzzleObj>& puzzleObj) {
    // The lambda captures by reference and runs inside pushScreen before this call returns, so
    // puzzleObj is still alive when it is read.
    pushScreen<ShowTipsVC>("ShowTipsVC", [&](ShowTipsVC& s) { s.setPuzzleObj(puzzleObj); });
}

void goToVC::goToShowTipsDWithPuzzleObj(const std::shared_ptr<PuzzleObj>& puzzleObj) {
    pushScreen<ShowTipsD>("ShowTipsD", [&](ShowTipsD& s) { s.setPuzzleObj(puzzleObj); });
}

void goToVC::goToGamePlayVCWithCategoryId(const std::string& categoryId, const std::shared_ptr<PuzzleObj>& puzzleObj) {
    // Both parameters are set before the push, so the screen holds them before it loads. A null
    // puzzle leaves isViewMode false, which is play mode.
    pushScreen<GamePlayVC>("GamePlayVC", [&](GamePlayVC& s) {
        s.setCategoryId(categoryId);
        s.setCollectPuzzleObj(puzzleObj);
    });
}

void goToVC::goToGampPlayDWithCategoryId(const std::string& categoryId, const std::shared_ptr<PuzzleObj>& puzzleObj) {
    pushScreen<GamePlayD>("GamePlayD", [&](GamePlayD& s) {
        s.setCategoryId(categoryId);
        s.setCollectPuzzleObj(puzzleObj);
    });
}

void goToVC::goToAboutUs() { pushScreen<AboutUsVC>("AboutUsVC"); }

void goToVC::goToAboutUsD() { pushScreen<AboutUsD>("AboutUsD"); }

void goToVC::goToShowBigPicWithImageSrc(const std::string& imageSrc) {
    // The screen returned by presentScreen is dropped here, so after this call the root
    // navigation's presentation holds the viewer.
    presentScreen<ShowBigPicVC>("ShowBigPicVC", [&](ShowBigPicVC& s) { s.setImageSrc(imageSrc); });
}
