/*
 * Frames the About pages. The shared base adds the banner and top bar in viewDidLoad, and the
 * phone page also sets cartoon fonts on its back button and title. Each page supplies its own
 * goBack. Outlets and actions extend the base lists, so the layout file can wire both levels.
 */
#include "screens/about/AboutUsScreen.h"

#include <mutex>

#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "views/CartoonFont.h"

namespace {
constexpr double kTitleFontSize = 19;
constexpr double kBackFontSize = 15;
}  // namespace

AboutUsScreen::AboutUsScreen(std::string nibName) : BaseViewController(std::move(nibName)) {
    // Every construction asks, and call_once makes the registration happen a single time.
    AboutClasses::registerClasses();
}

std::vector<ui::Outlet> AboutUsScreen::outlets() {
    auto list = BaseViewController::outlets();
    list.push_back(ui::outlet("navTopContentView", m_navTopContentView));
    return list;
}

std::vector<ui::Action> AboutUsScreen::actions() {
    auto list = BaseViewController::actions();
    list.push_back(ui::action("goBack", this, &AboutUsScreen::goBack));
    return list;
}

void AboutUsScreen::viewDidLoad() {
    BaseViewController::viewDidLoad();
    showBannerAD();
    drawNavTopContentView(m_navTopContentView, true);
}

std::vector<ui::Outlet> AboutUsVC::outlets() {
    auto list = AboutUsScreen::outlets();
    list.push_back(ui::outlet("backBtn", m_backBtn));
    list.push_back(ui::outlet("titleLabel", m_titleLabel));
    return list;
}

void AboutUsVC::viewDidLoad() {
    AboutUsScreen::viewDidLoad();
    // The outlets are weak, so each one is checked before use.
    if (auto back = backBtn()) back->titleLabel()->setFont(cartoonFont(kBackFontSize));
    if (auto title = titleLabel()) title->setFont(cartoonFont(kTitleFontSize));
}

void AboutUsVC::goBack(ui::Object*) {
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void AboutUsD::goBack(ui::Object*) { goBackWithIsPop(true, true); }

namespace AboutClasses {

void registerClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Each factory creates the page with its class name as the nib name.
        ui::NibRegistry::registerOwner("AboutUsVC", [] { return std::make_shared<AboutUsVC>("AboutUsVC"); });
        ui::NibRegistry::registerOwner("AboutUsD", [] { return std::make_shared<AboutUsD>("AboutUsD"); });
    });
}

}  // namespace AboutClasses
