/*
 * Builds the parts every screen shares. The constructor makes the bottom banner, and viewDidLoad
 * makes the coloured top bar and wires the banner to this screen. Later calls place the top-bar
 * content, show or remove the banner, go back and animate status bar changes.
 * drawNavTopContentView needs viewDidLoad to have run first, or it returns without doing anything.
 */
#include "screens/BaseViewController.h"

#include "network/AFGetData.h"
#include "screens/AdSettings.h"
#include "context/AppContext.h"
#include "ui/Animation.h"
#include "ui/Device.h"
#include "ui/NavigationController.h"
#include "views/KpSize.h"
#include "views/PopManager.h"

BaseViewController::BaseViewController(std::string nibName) : ui::ViewController(std::move(nibName)) {
    // Fixed now: a screen made in one orientation keeps this frame.
    const ui::Rect screen = ui::Screen::main().bounds();
    // Example: on a 320 by 568 screen the banner sits at y 518, 320 wide and 50 tall.
    m_bannerView = services::BannerView::create({0, screen.height() - kBannerHeight, screen.width(), kBannerHeight},
                                                adAppKey(), bannerPlacementId());
}

BaseViewController::~BaseViewController() = default;

void BaseViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();

    // Every screen is portrait, on every system version: the bar spans the screen's width.
    const double barWidth = static_cast<float>(ui::Screen::main().bounds().width());
    m_navTopView = ui::View::create({0, 0, barWidth, kTopBarHeight});
    m_navTopView->setBackgroundColor(topBarColor());

    // shared_from_this needs the screen to be owned by a shared_ptr; the banner receives it as a
    // weak delegate.
    auto self = std::static_pointer_cast<BaseViewController>(shared_from_this());
    m_bannerView->setDelegate(std::weak_ptr<services::BannerViewDelegate>(self));
    m_bannerView->setCurrentViewController(self);
    m_bannerView->setRefreshInterval(kBannerRefreshSeconds);
    m_bannerView->setShowCloseButton(false);
    m_bannerView->setAnimationEnabled(true);
}

void BaseViewController::drawNavTopContentView(const std::shared_ptr<ui::View>& navTopContentView, bool isNeedShadow) {
    if (!m_navTopView || !navTopContentView) return;
    ui::View& content = *navTopContentView;
    ui::View& bar = *m_navTopView;

    // Example: with the 64-point bar, the content starts 20 down and is 44 tall, and the shadow
    // line sits at y 63.5 in the bar.
    KpSize::setTop(content, kStatusBarHeight);
    KpSize::setLeft(content, 0);
    KpSize::setWidth(content, KpSize::width(bar));
    KpSize::setHeight(content, KpSize::height(bar) - KpSize::top(content));
    bar.addSubview(navTopContentView);

    if (isNeedShadow) {
        auto line = ui::View::create({0, KpSize::bottom(bar) - 0.5, KpSize::width(bar), 0.5});
        line->setBackgroundColor(topBarShadowColor());
        bar.addSubview(line);
    }
    // Added last, so the bar lies above the views loaded from the layout file.
    view()->addSubview(m_navTopView);
}

void BaseViewController::showBannerAD() {
    view()->addSubview(m_bannerView);
    m_bannerView->loadAndShow();
}

void BaseViewController::closeBannerAD() {
    if (m_bannerView) m_bannerView->removeFromSuperview();
}

void BaseViewController::goBackWithIsPop(bool isPop, bool isAnimation) {
    // Requests are cancelled and the spinner hidden even when no pop follows.
    AFGetData::sharedInstance().removeAllGetAndPostRequest();
    PopManager::sharedInstance().hideWaitView();
    if (!isPop) return;
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(isAnimation);
}

bool BaseViewController::isReadyToPush() const {
    auto navigation = navigationController();
    return navigation && !navigation->isTransitioning() && navigation->topViewController().get() == this;
}

void BaseViewController::handleTheStateBarAnimationDur(float duration, bool display) {
    // The flag is set before the animation, so prefersStatusBarHidden already answers with the new
    // value inside it. The weak capture skips a screen that was released in the meantime.
    m_stateBarHidden = !display;
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    ui::animate(duration, [weak] {
        if (auto self = weak.lock()) self->setNeedsStatusBarAppearanceUpdate();
    });
}
