#pragma once
// The tablet's home screen: the category grid of CategoryCellD tiles, the personal-page button
// and a back button.
#include "screens/home/HomeScreen.h"

class HomeD : public HomeScreen {
public:
    explicit HomeD(std::string nibName = "HomeD") : HomeScreen(std::move(nibName)) {}

    // The personal-page button.
    void goPersonHome(ui::Object* sender);
    // The back button: at the root this only cancels the outstanding requests and hides the
    // wait spinner.
    void goBack(ui::Object* sender);

    std::vector<ui::Action> actions() override;

protected:
    std::string cellNibName() const override { return "CategoryCellD"; }
    std::string cellReuseIdentifier() const override { return "CategoryDIdentifier"; }
    void openCategory(const CategoryObj& category) override;
};
