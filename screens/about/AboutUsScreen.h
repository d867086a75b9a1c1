#pragma once
// The About page: its content lives wholly in its layout file; the code frames it with the top
// bar and the banner. The phone page pops itself; the tablet page goes back through the base
// screen's back operation, which also cancels the outstanding requests and hides the spinner.
#include <memory>
#include <string>

#include "screens/BaseViewController.h"
#include "ui/Button.h"
#include "ui/Label.h"

class AboutUsScreen : public BaseViewController {
public:
    void viewDidLoad() override;
    virtual void goBack(ui::Object* sender) = 0;

    const std::shared_ptr<ui::View>& navTopContentView() const { return m_navTopContentView; }

    std::vector<ui::Outlet> outlets() override;
    std::vector<ui::Action> actions() override;

protected:
    explicit AboutUsScreen(std::string nibName);

private:
    std::shared_ptr<ui::View> m_navTopContentView;
};

class AboutUsVC : public AboutUsScreen {
public:
    explicit AboutUsVC(std::string nibName = "AboutUsVC") : AboutUsScreen(std::move(nibName)) {}
    void viewDidLoad() override;
    // Pops the page; requests and the wait spinner are left alone.
    void goBack(ui::Object* sender) override;

    std::shared_ptr<ui::Button> backBtn() const { return m_backBtn.lock(); }
    std::shared_ptr<ui::Label> titleLabel() const { return m_titleLabel.lock(); }
    std::vector<ui::Outlet> outlets() override;

private:
    std::weak_ptr<ui::Button> m_backBtn;
    std::weak_ptr<ui::Label> m_titleLabel;
};

class AboutUsD : public AboutUsScreen {
public:
    explicit AboutUsD(std::string nibName = "AboutUsD") : AboutUsScreen(std::move(nibName)) {}
    // Cancels the outstanding requests, hides the wait spinner and pops.
    void goBack(ui::Object* sender) override;
};

namespace AboutClasses {
// Registers the pages as owners of their layout files. Runs once.
void registerClasses();
}  // namespace AboutClasses
