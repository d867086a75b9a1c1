#include "screens/home/HomeViewController.h"


std::vector<ui::Action> HomeViewController::actions() {
    auto list = HomeScreen::actions();
    list.push_back(ui::action("goToPersonCenter", this, &HomeViewController::goToPersonCenter));
    return list;
}

void HomeViewController::goToPersonCenter(ui::Object*) {  }

void HomeViewController::openCategory(const CategoryObj& category) {
}
