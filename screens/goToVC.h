#pragma once
// The navigation router: one operation per destination screen. Each makes the screen from the
// layout file of its class name, hands it its parameters and pushes it, animated, on the root
// navigation controller (the picture viewer is presented modally instead). Screens never make
// other screens themselves. One instance for the process; main thread only.
//
// A destination's operation is one line over pushScreen / presentScreen:
//   pushScreen<GamePlayVC>("GamePlayVC", [&](GamePlayVC& s) { s.setCategoryId(categoryId); });
#include <memory>
#include <string>

#include "data/PuzzleObj.h"
#include "ui/ViewController.h"

class goToVC {
public:
    static goToVC& sharedInstance();
    goToVC(const goToVC&) = delete;
    goToVC& operator=(const goToVC&) = delete;

    void goToPersonCenter();
    void goToPersonCenterD();
    void goToMyCollect();
    void goToMyCollectD();
    void goToShowTipsWithPuzzleObj(const std::shared_ptr<PuzzleObj>& puzzleObj);
    void goToShowTipsDWithPuzzleObj(const std::shared_ptr<PuzzleObj>& puzzleObj);
    // An empty category id with a puzzle opens that puzzle alone; a category with no puzzle
    // plays the category.
    void goToGamePlayVCWithCategoryId(const std::string& categoryId, const std::shared_ptr<PuzzleObj>& puzzleObj);
    void goToGampPlayDWithCategoryId(const std::string& categoryId, const std::shared_ptr<PuzzleObj>& puzzleObj);
    void goToAboutUs();
    void goToAboutUsD();
    // Presented modally over the root navigation controller; the viewer dismisses itself.
    void goToShowBigPicWithImageSrc(const std::string& imageSrc);

    // Makes Screen with its class name as nib name, lets setup hand it its parameters, and
    // pushes it animated on the root navigation controller, on top of whatever is there.
    template <class Screen, class Setup>
    std::shared_ptr<Screen> pushScreen(const std::string& className, Setup&& setup) {
        auto screen = std::make_shared<Screen>(className);
        setup(*screen);
        push(screen);
        return screen;
    }
    template <class Screen>
    std::shared_ptr<Screen> pushScreen(const std::string& className) {
        return pushScreen<Screen>(className, [](Screen&) {});
    }
    // The same, presented modally (animated, no completion) by the root navigation controller.
    template <class Screen, class Setup>
    std::shared_ptr<Screen> presentScreen(const std::string& className, Setup&& setup) {
        auto screen = std::make_shared<Screen>(className);
        setup(*screen);
        present(screen);
        return screen;
    }

private:
    goToVC() = default;
    void push(const std::shared_ptr<ui::ViewController>& screen);
    void present(const std::shared_ptr<ui::ViewController>& screen);
};
