#pragma once
// The phone's home screen: the category grid of CategoryCell tiles and the personal-page button.
#include "screens/home/HomeScreen.h"

class HomeViewController : public HomeScreen {
public:
    explicit HomeViewController(std::string nibName = "HomeViewController") : HomeScreen(std::move(nibName)) {}

    // The personal-page button.
    void goToPersonCenter(ui::Object* sender);

    std::vector<ui::Action> actions() override;

protected:
    std::string cellNibName() const override { return "CategoryCell"; }
    std::string cellReuseIdentifier() const override { return "CategoryIdentifier"; }
    void openCategory(const CategoryObj& category) override;
};
