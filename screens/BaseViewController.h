#pragma once
// The frame every screen shares: the 64-point coloured top bar that holds the screen's own
// top-bar content, the 50-point banner ad along the bottom edge, a light status bar in portrait
// only, and the back operation that cancels the outstanding server requests and hides the wait
// spinner before popping.
//
// A screen is made with its own class name as nib name (std::make_shared<GamePlayVC>("GamePlayVC"),
// which the router does) and calls BaseViewController::viewDidLoad first in its own.
#include <memory>
#include <string>

#include "services/Ads.h"
#include "ui/View.h"
#include "ui/ViewController.h"

class BaseViewController : public ui::ViewController, public services::BannerViewDelegate {
public:
    static constexpr double kTopBarHeight = 64;
    static constexpr double kStatusBarHeight = 20;
    static constexpr double kBannerHeight = 50;
    static constexpr double kBannerRefreshSeconds = 30;
    static ui::Color topBarColor() { return ui::Color::rgb255(79, 170, 254); }
    static ui::Color topBarShadowColor() { return ui::Color::rgb255(160, 160, 160, 0.4); }

    // The banner is made here, on the main screen's bounds as they are now.
    explicit BaseViewController(std::string nibName = {});
    ~BaseViewController() override;

    void viewDidLoad() override;

    // Places the screen's top-bar content in the bar (20 points down, under the status bar, and
    // as wide as the bar), with a 0.5-point line along the bar's bottom when asked, and puts the
    // bar on the screen above the views of the layout file.
    void drawNavTopContentView(const std::shared_ptr<ui::View>& navTopContentView, bool isNeedShadow);
    // Puts the banner on top of the screen's views and has it load and show an ad.
    void showBannerAD();
    // Takes the banner off the screen.
    void closeBannerAD();
    // Cancels every outstanding server request and hides the wait spinner; then pops this
    // screen when asked (nothing pops below the root screen).
    void goBackWithIsPop(bool isPop, bool isAnimation);
    // Whether a tap here may push a screen: this screen is on top and no push or pop is on its
    // way. Taps that arrive together (several fingers, fast input) then open one screen.
    bool isReadyToPush() const;
    // Hides or shows the status bar, animating the change over the duration.
    void handleTheStateBarAnimationDur(float duration, bool display);

    // Status bar and orientation answers.
    bool prefersStatusBarHidden() const override { return m_stateBarHidden; }
    ui::StatusBarStyle preferredStatusBarStyle() const override { return ui::StatusBarStyle::LightContent; }
    unsigned supportedInterfaceOrientations() const override { return m_supportedInterfaceOri; }
    bool shouldAutorotate() const override { return m_autoRotate; }

    const std::shared_ptr<ui::View>& navTopView() const { return m_navTopView; }
    void setNavTopView(std::shared_ptr<ui::View> view) { m_navTopView = std::move(view); }
    bool stateBarHidden() const { return m_stateBarHidden; }
    void setStateBarHidden(bool hidden) { m_stateBarHidden = hidden; }
    bool autoRotate() const { return m_autoRotate; }
    void setAutoRotate(bool rotate) { m_autoRotate = rotate; }
    unsigned supportedInterfaceOri() const { return m_supportedInterfaceOri; }
    void setSupportedInterfaceOri(unsigned mask) { m_supportedInterfaceOri = mask; }
    const std::shared_ptr<services::BannerView>& bannerView() const { return m_bannerView; }
    void setBannerView(std::shared_ptr<services::BannerView> banner) { m_bannerView = std::move(banner); }

private:
    std::shared_ptr<ui::View> m_navTopView;
    bool m_stateBarHidden = false;
    bool m_autoRotate = false;
    unsigned m_supportedInterfaceOri = ui::InterfaceOrientationMask::Portrait;
    std::shared_ptr<services::BannerView> m_bannerView;
};
