/*
 * Adds the tablet home screen's personal-page and back buttons to the shared actions by name, and
 * sends a chosen category to the tablet game screen.
 */
#include "screens/home/HomeD.h"

#include "screens/goToVC.h"

std::vector<ui::Action> HomeD::actions() {
    auto list = HomeScreen::actions();
    list.push_back(ui::action("goPersonHome", this, &HomeD::goPersonHome));
    list.push_back(ui::action("goBack", this, &HomeD::goBack));
    return list;
}

void HomeD::goPersonHome(ui::Object*) {
    // Does nothing while isReadyToPush says no, so a second tap during a transition pushes no
    // second page.
    if (isReadyToPush()) goToVC::sharedInstance().goToPersonCenterD();
}

void HomeD::goBack(ui::Object*) { goBackWithIsPop(true, true); }

void HomeD::openCategory(const CategoryObj& category) {
    goToVC::sharedInstance().goToGampPlayDWithCategoryId(category.categoryId, nullptr);
}
