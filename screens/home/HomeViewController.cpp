/*
 * Adds the phone home screen's personal-page button to the shared actions, and opens a chosen
 * category in the phone game screen, passing nullptr as the second argument.
 */
#include "screens/home/HomeViewController.h"

#include "screens/goToVC.h"

std::vector<ui::Action> HomeViewController::actions() {
    auto list = HomeScreen::actions();
    list.push_back(ui::action("goToPersonCenter", this, &HomeViewController::goToPersonCenter));
    return list;
}

void HomeViewController::goToPersonCenter(ui::Object*) {
    if (isReadyToPush()) goToVC::sharedInstance().goToPersonCenter();
}

void HomeViewController::openCategory(const CategoryObj& category) {
    goToVC::sharedInstance().goToGamePlayVCWithCategoryId(category.categoryId, nullptr);
}
