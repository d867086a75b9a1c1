#include "screens/goToVC.h"

#include "foundation/Log.h"
#include "screens/AppContext.h"
#include "screens/game/GamePlayD.h"
#include "screens/game/GamePlayVC.h"

goToVC& goToVC::sharedInstance() {
    static goToVC instance;
    return instance;
}

namespace {
// The root navigation controller; nothing (logged) before the game has one.
std::shared_ptr<ui::NavigationController> rootNavFor(const std::string& what) {
    auto context = appContext();
    auto navigation = context ? context->rootNav() : nullptr;
    if (!navigation) foundation::log("router: no root navigation controller to " + what);
    return navigation;
}
}  // namespace

void goToVC::push(const std::shared_ptr<ui::ViewController>& screen) {
    if (auto navigation = rootNavFor("push " + screen->nibName() + " on")) navigation->pushViewController(screen, true);
}

void goToVC::present(const std::shared_ptr<ui::ViewController>& screen) {
    if (auto navigation = rootNavFor("present " + screen->nibName() + " from"))
        navigation->presentViewController(screen, true);
}

void goToVC::notBuiltYet(const char* className) {
    foundation::log(std::string("router: the screen ") + className + " is not part of the game yet");
}

// Each destination's operation replaces its notBuiltYet line when its screen arrives.

void goToVC::goToPersonCenter() { notBuiltYet("PersonHomeVC"); }

void goToVC::goToPersonCenterD() { notBuiltYet("PersonHomeD"); }

void goToVC::goToMyCollect() { notBuiltYet("MyCollectVC"); }

void goToVC::goToMyCollectD() { notBuiltYet("MyCollectD"); }

void goToVC::goToShowTipsWithPuzzleObj(const std::shared_ptr<PuzzleObj>& puzzleObj) { notBuiltYet("ShowTipsVC"); }

void goToVC::goToShowTipsDWithPuzzleObj(const std::shared_ptr<PuzzleObj>& puzzleObj) { notBuiltYet("ShowTipsD"); }

void goToVC::goToGamePlayVCWithCategoryId(const std::string& categoryId, const std::shared_ptr<PuzzleObj>& puzzleObj) {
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

void goToVC::goToAboutUs() { notBuiltYet("AboutUsVC"); }

void goToVC::goToAboutUsD() { notBuiltYet("AboutUsD"); }

void goToVC::goToShowBigPicWithImageSrc(const std::string& imageSrc) { notBuiltYet("ShowBigPicVC"); }
