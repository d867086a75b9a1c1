#pragma once
// The advertising client. It stands in for an ad network's SDK: a bottom banner and a
// full-screen interstitial with the network's operations and callbacks. No ad server exists
// here, so both show house ads drawn by this library (a coloured panel with a line of text).
// Nothing leaves the machine. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "foundation/RunLoop.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/View.h"
#include "ui/ViewController.h"

namespace services {

// A house ad: a coloured panel with one centred line of text. Text and colours are the
// caller's; the defaults are a generic "space for rent" notice.
class HouseAdView : public ui::View {
public:
    static constexpr const char* kDefaultText = "广告位招租";

    struct Style {
        ui::Color background;
        ui::Color text;
    };
    // The palettes the banner rotates through on each load.
    static const std::vector<Style>& palettes();

    static std::shared_ptr<HouseAdView> create(const ui::Rect& frame = {});
    explicit HouseAdView(const ui::Rect& frame = {});

    const std::string& text() const;
    void setText(const std::string& text);
    void setStyle(const Style& style);
    const std::shared_ptr<ui::Label>& label() const { return m_label; }

    void layoutSubviews() override;

private:
    std::shared_ptr<ui::Label> m_label;
};

class BannerView;

// Every callback is optional.
class BannerViewDelegate {
public:
    virtual ~BannerViewDelegate() = default;
    virtual void bannerViewDidReceiveAd(BannerView& banner) {}
    virtual void bannerViewDidClose(BannerView& banner) {}
};

// The bottom banner. It loads when asked, then reloads every refresh interval while it is on
// screen, on the main loop's clock; taken off screen it stops until it is asked again.
class BannerView : public ui::View {
public:
    static constexpr double kDefaultRefreshInterval = 30;
    // Refresh intervals below this are raised to it, as ad networks do.
    static constexpr double kMinimumRefreshInterval = 10;
    static constexpr double kFadeDuration = 0.3;

    static std::shared_ptr<BannerView> create(const ui::Rect& frame, std::string appKey, std::string placementId);
    BannerView(const ui::Rect& frame, std::string appKey, std::string placementId);
    ~BannerView() override;

    const std::string& appKey() const { return m_appKey; }
    const std::string& placementId() const { return m_placementId; }

    std::shared_ptr<BannerViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<BannerViewDelegate> delegate) { m_delegate = std::move(delegate); }
    // The screen the banner serves (an ad network opens its landing pages over it).
    std::shared_ptr<ui::ViewController> currentViewController() const { return m_currentViewController.lock(); }
    void setCurrentViewController(std::weak_ptr<ui::ViewController> controller) {
        m_currentViewController = std::move(controller);
    }
    double refreshInterval() const { return m_refreshInterval; }
    void setRefreshInterval(double seconds);
    bool showsCloseButton() const { return m_showCloseButton; }
    void setShowCloseButton(bool shows);
    bool isAnimationEnabled() const { return m_animationEnabled; }
    void setAnimationEnabled(bool enabled) { m_animationEnabled = enabled; }
    // The texts of the house ads, used in turn; empty restores the generic one.
    void setHouseAdTexts(std::vector<std::string> texts);

    // Loads an ad and shows it now, then keeps refreshing while on screen.
    void loadAndShow();

    // State, for diagnostics and tests.
    int loadCount() const { return m_loadCount; }
    bool isRefreshing() const { return m_refreshTimer && m_refreshTimer->isValid(); }
    const std::shared_ptr<HouseAdView>& houseAd() const { return m_houseAd; }
    const std::shared_ptr<ui::Button>& closeButton() const { return m_closeButton; }

    void layoutSubviews() override;
    void didMoveToSuperview() override;

private:
    void showNextAd();
    void startRefreshing();
    void stopRefreshing();
    void onRefresh();
    void onClose(ui::Object* sender);

    std::string m_appKey;
    std::string m_placementId;
    std::weak_ptr<BannerViewDelegate> m_delegate;
    std::weak_ptr<ui::ViewController> m_currentViewController;
    double m_refreshInterval = kDefaultRefreshInterval;
    bool m_showCloseButton = false;
    bool m_animationEnabled = true;
    std::vector<std::string> m_texts;
    int m_loadCount = 0;
    std::shared_ptr<foundation::Timer> m_refreshTimer;
    std::shared_ptr<HouseAdView> m_houseAd;
    std::shared_ptr<ui::Button> m_closeButton;
};

class InterstitialAd;

// Every callback is optional; all arrive on the main loop.
class InterstitialAdDelegate {
public:
    virtual ~InterstitialAdDelegate() = default;
    virtual void interstitialDidLoad(InterstitialAd& ad) {}
    virtual void interstitialWillPresent(InterstitialAd& ad) {}
    virtual void interstitialDidPresent(InterstitialAd& ad) {}
    virtual void interstitialDidDismiss(InterstitialAd& ad) {}
};

// The full-screen ad. One object serves one showing: load it, present it over a controller,
// and after it is dismissed make a new one for the next showing.
class InterstitialAd : public std::enable_shared_from_this<InterstitialAd> {
public:
    // How long a load takes, as a network round trip would.
    static constexpr double kLoadSeconds = 0.5;

    enum class State { Idle, Loading, Ready, Presenting, Presented, Dismissed };

    static std::shared_ptr<InterstitialAd> create(std::string appKey, std::string placementId);
    InterstitialAd(std::string appKey, std::string placementId);
    ~InterstitialAd();

    const std::string& appKey() const { return m_appKey; }
    const std::string& placementId() const { return m_placementId; }
    std::shared_ptr<InterstitialAdDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<InterstitialAdDelegate> delegate) { m_delegate = std::move(delegate); }
    void setText(std::string text) { m_text = std::move(text); }

    // Starts loading; interstitialDidLoad follows kLoadSeconds later. Only from Idle.
    void loadAd();
    bool isReady() const { return m_state == State::Ready; }
    State state() const { return m_state; }
    // Presents the ad full screen over the controller (or over what it already presents):
    // interstitialWillPresent now, interstitialDidPresent when it is on screen. An ad that is
    // not ready is not shown (logged).
    void presentFromRootViewController(ui::ViewController& controller);
    // Closes the presented ad (what its close button does); interstitialDidDismiss follows
    // once it is off screen.
    void dismiss(bool animated = true);
    // The presented ad's screen, while it shows (tests press its close button).
    std::shared_ptr<ui::ViewController> presentedScreen() const { return m_screen.lock(); }

private:
    friend class InterstitialScreen;
    void onLoaded();
    void onPresented();
    void onDismissed();

    std::string m_appKey;
    std::string m_placementId;
    std::string m_text = "精彩推荐";
    std::weak_ptr<InterstitialAdDelegate> m_delegate;
    State m_state = State::Idle;
    std::shared_ptr<foundation::Timer> m_loadTimer;
    std::weak_ptr<ui::ViewController> m_screen;
};

// The screen an interstitial shows: a house ad over a dark backdrop and a close button.
class InterstitialScreen : public ui::ViewController {
public:
    InterstitialScreen(std::weak_ptr<InterstitialAd> ad, std::string text);
    void viewDidLoad() override;
    void close(bool animated);
    const std::shared_ptr<ui::Button>& closeButton() const { return m_closeButton; }
    const std::shared_ptr<HouseAdView>& houseAd() const { return m_houseAd; }

private:
    void onClose(ui::Object* sender);

    std::weak_ptr<InterstitialAd> m_ad;
    std::string m_text;
    bool m_closing = false;
    std::shared_ptr<HouseAdView> m_houseAd;
    std::shared_ptr<ui::Button> m_closeButton;
};

}  // namespace services
