/*
 * Stands in for an ad network by showing house ads. A HouseAdView is a text label on one of a
 * fixed set of palettes. A BannerView cycles its texts and palettes on each load and reloads on a
 * repeating timer. An InterstitialAd moves once through Idle, Loading, Ready, Presenting,
 * Presented and Dismissed, presenting an InterstitialScreen that reports its dismissal back. The
 * ad and its screen hold each other only weakly, and every delegate call runs under a
 * shared_from_this protector.
 */
#include "services/Ads.h"

#include <algorithm>

#include "foundation/Log.h"
#include "ui/Animation.h"
#include "ui/Device.h"

namespace services {

// ---- HouseAdView ----

const std::vector<HouseAdView::Style>& HouseAdView::palettes() {
    // Banners index these by load turn, the constructor takes the front one and InterstitialScreen
    // takes index 1, so the list needs at least two entries.
    static const std::vector<Style> styles = {
        {ui::Color::rgb255(255, 196, 57), ui::Color::rgb255(74, 46, 0)},
        {ui::Color::rgb255(46, 62, 80), ui::Color::white()},
        {ui::Color::rgb255(92, 184, 92), ui::Color::white()},
        {ui::Color::rgb255(232, 93, 117), ui::Color::white()},
    };
    return styles;
}

std::shared_ptr<HouseAdView> HouseAdView::create(const ui::Rect& frame) {
    return std::make_shared<HouseAdView>(frame);
}

// The ad itself takes no touches; the banner's close button is a sibling added after it, so it
// sits on top and stays tappable.
HouseAdView::HouseAdView(const ui::Rect& frame) : ui::View(frame) {
    m_label = ui::Label::create(bounds());
    m_label->setTextAlignment(ui::TextAlignment::Center);
    m_label->setNumberOfLines(2);
    m_label->setFont(ui::Font::boldSystem(16));
    m_label->setText(kDefaultText);
    addSubview(m_label);
    setStyle(palettes().front());
    setUserInteractionEnabled(false);
}

const std::string& HouseAdView::text() const { return m_label->text(); }

// An empty text falls back to kDefaultText, so the label is never blank.
void HouseAdView::setText(const std::string& text) { m_label->setText(text.empty() ? kDefaultText : text); }

void HouseAdView::setStyle(const Style& style) {
    setBackgroundColor(style.background);
    m_label->setTextColor(style.text);
}

void HouseAdView::layoutSubviews() {
    ui::View::layoutSubviews();
    // For example, a 320×50 banner gives a label of 304×46 at (8, 2).
    m_label->setFrame(bounds().insetBy(8, 2));
}

// ---- BannerView ----

std::shared_ptr<BannerView> BannerView::create(const ui::Rect& frame, std::string appKey, std::string placementId) {
    return std::make_shared<BannerView>(frame, std::move(appKey), std::move(placementId));
}

BannerView::BannerView(const ui::Rect& frame, std::string appKey, std::string placementId)
    : ui::View(frame), m_appKey(std::move(appKey)), m_placementId(std::move(placementId)) {
    setBackgroundColor(ui::Color::rgb255(30, 30, 30));
    setClipsToBounds(true);
    m_houseAd = HouseAdView::create(bounds());
    m_houseAd->setAutoresizingMask(ui::autoresizing::FlexibleSize);
    m_houseAd->setHidden(true);  // nothing to show before the first load
    addSubview(m_houseAd);
}

BannerView::~BannerView() { stopRefreshing(); }

void BannerView::setRefreshInterval(double seconds) {
    // The interval is clamped to kMinimumRefreshInterval. A running timer is restarted so the new
    // interval applies at once; otherwise it waits for the next startRefreshing.
    m_refreshInterval = std::max(seconds, kMinimumRefreshInterval);
    if (isRefreshing()) startRefreshing();
}

void BannerView::setShowCloseButton(bool shows) {
    m_showCloseButton = shows;
    // The button is made once, on the first request to show it; later calls only hide or show it.
    // Binding through shared_from_this needs the banner held by a shared_ptr, as create gives it.
    if (shows && !m_closeButton) {
        m_closeButton = ui::Button::create();
        m_closeButton->setTitle("×");
        m_closeButton->setTitleColor(ui::Color::white());
        m_closeButton->setBackgroundColor(ui::Color::black(0.4));
        m_closeButton->titleLabel()->setFont(ui::Font::system(14));
        m_closeButton->addTarget(
            ui::bind(std::static_pointer_cast<BannerView>(shared_from_this()), &BannerView::onClose, "close"),
            ui::ControlEvent::TouchUpInside);
        addSubview(m_closeButton);
        setNeedsLayout();
    }
    if (m_closeButton) m_closeButton->setHidden(!shows);
}

void BannerView::setHouseAdTexts(std::vector<std::string> texts) { m_texts = std::move(texts); }

void BannerView::layoutSubviews() {
    ui::View::layoutSubviews();
    if (m_closeButton) {
        // The side is 20, or the banner's height when that is smaller. A 320×50 banner puts a
        // 20×20 button at (300, 0); a 320×15 one puts a 15×15 button at (305, 0).
        const double side = std::min(20.0, bounds().height());
        m_closeButton->setFrame({bounds().width() - side, 0, side, side});
    }
}

void BannerView::loadAndShow() {
    // startRefreshing stops any earlier timer, so calling this again restarts the timer rather
    // than adding a second one.
    showNextAd();
    startRefreshing();
}

void BannerView::showNextAd() {
    // The turn is the count before the increment. The first load uses texts[0] and palettes[0];
    // with 3 texts and 4 palettes, turn 5 uses texts[2] and palettes[1].
    const std::size_t turn = static_cast<std::size_t>(m_loadCount++);
    const auto& styles = HouseAdView::palettes();
    m_houseAd->setText(m_texts.empty() ? std::string(HouseAdView::kDefaultText) : m_texts[turn % m_texts.size()]);
    m_houseAd->setStyle(styles[turn % styles.size()]);
    m_houseAd->setHidden(false);
    if (m_animationEnabled) {
        // The fade starts from alpha 0. The block captures its own shared copy of the ad view.
        m_houseAd->setAlpha(0);
        auto ad = m_houseAd;
        ui::animate(kFadeDuration, [ad] { ad->setAlpha(1); });
    } else {
        m_houseAd->setAlpha(1);
    }
    // An ad network answers on a later turn of the loop.
    foundation::RunLoop::main().post(foundation::weakOf(*this), [](BannerView& self) {
        if (auto delegate = self.delegate()) delegate->bannerViewDidReceiveAd(self);
    });
}

void BannerView::startRefreshing() {
    // Only one refresh timer exists at a time.
    stopRefreshing();
    m_refreshTimer =
        foundation::RunLoop::main().schedule(m_refreshInterval, true, foundation::weakOf(*this), [](BannerView& self) { self.onRefresh(); });
}

void BannerView::stopRefreshing() {
    if (m_refreshTimer) m_refreshTimer->invalidate();
    m_refreshTimer.reset();
}

void BannerView::onRefresh() {
    // Once the banner has been taken out of its superview, refreshing stops until loadAndShow or
    // startRefreshing is called again.
    if (!superview()) {
        stopRefreshing();
        return;
    }
    // In a view that is not on screen (a screen covered by another) it waits for the next turn.
    if (!window() || isHidden()) return;
    showNextAd();
}

void BannerView::didMoveToSuperview() {
    // Putting the banner back later does not restart the timer.
    if (!superview()) stopRefreshing();
}

void BannerView::onClose(ui::Object*) {
    // The protector keeps the banner alive after removeFromSuperview drops its parent's reference,
    // so the delegate call on *this stays valid.
    auto protector = shared_from_this();
    removeFromSuperview();
    if (auto delegate = this->delegate()) delegate->bannerViewDidClose(*this);
}

// ---- InterstitialAd ----

std::shared_ptr<InterstitialAd> InterstitialAd::create(std::string appKey, std::string placementId) {
    return std::make_shared<InterstitialAd>(std::move(appKey), std::move(placementId));
}

InterstitialAd::InterstitialAd(std::string appKey, std::string placementId)
    : m_appKey(std::move(appKey)), m_placementId(std::move(placementId)) {}

InterstitialAd::~InterstitialAd() {
    if (m_loadTimer) m_loadTimer->invalidate();
}

void InterstitialAd::loadAd() {
    // An interstitial is single-use: every state but Idle is refused, including Dismissed.
    if (m_state != State::Idle) {
        foundation::log("interstitial: already loaded or used; make a new one to load again");
        return;
    }
    m_state = State::Loading;
    // The load completes kLoadSeconds later; the destructor invalidates this timer.
    m_loadTimer = foundation::RunLoop::main().after(kLoadSeconds, weak_from_this(),
                                                    [](InterstitialAd& self) { self.onLoaded(); });
}

void InterstitialAd::onLoaded() {
    // The protector keeps the ad alive if the delegate releases it inside the callback.
    auto protector = shared_from_this();
    m_state = State::Ready;
    if (auto d = delegate()) d->interstitialDidLoad(*this);
}

void InterstitialAd::presentFromRootViewController(ui::ViewController& controller) {
    if (m_state != State::Ready) {
        foundation::log("interstitial: no ad ready, nothing shown");
        return;
    }
    auto protector = shared_from_this();
    ui::ViewController* host = &controller;
    while (auto presented = host->presentedViewController()) host = presented.get();

    // The ad keeps only a weak reference to its screen, and the screen keeps only a weak one to
    // the ad.
    auto screen = std::make_shared<InterstitialScreen>(weak_from_this(), m_text);
    m_screen = screen;
    m_state = State::Presenting;
    if (auto d = delegate()) d->interstitialWillPresent(*this);
    // If the ad is dismissed before this completion runs, the state is already Dismissed and
    // onPresented does nothing.
    std::weak_ptr<InterstitialAd> weak = weak_from_this();
    host->presentViewController(screen, true, [weak] {
        if (auto self = weak.lock()) self->onPresented();
    });
}

void InterstitialAd::onPresented() {
    auto protector = shared_from_this();
    if (m_state != State::Presenting) return;
    m_state = State::Presented;
    if (auto d = delegate()) d->interstitialDidPresent(*this);
}

void InterstitialAd::dismiss(bool animated) {
    // This does nothing when no screen is up, for example before presenting or after dismissal.
    auto screen = std::static_pointer_cast<InterstitialScreen>(m_screen.lock());
    if (screen) screen->close(animated);
}

void InterstitialAd::onDismissed() {
    auto protector = shared_from_this();
    // Dismissed is final: loadAd refuses from here, so a new ad must be created.
    m_state = State::Dismissed;
    m_screen.reset();
    if (auto d = delegate()) d->interstitialDidDismiss(*this);
}

// ---- InterstitialScreen ----

InterstitialScreen::InterstitialScreen(std::weak_ptr<InterstitialAd> ad, std::string text)
    : ui::ViewController(), m_ad(std::move(ad)), m_text(std::move(text)) {}

void InterstitialScreen::viewDidLoad() {
    const auto& root = view();
    const ui::Rect area = root->bounds();
    root->setBackgroundColor(ui::Color::black(0.85));

    // For a 320×480 view, the panel is 280×360 at (20, 60); on larger screens it stays at most
    // 300×400, centred.
    const double width = std::min(300.0, area.width() - 40);
    const double height = std::min(400.0, area.height() - 120);
    m_houseAd = HouseAdView::create({(area.width() - width) / 2, (area.height() - height) / 2, width, height});
    m_houseAd->setText(m_text);
    m_houseAd->setStyle(HouseAdView::palettes()[1]);
    m_houseAd->label()->setFont(ui::Font::boldSystem(26));
    m_houseAd->layer().setCornerRadius(8);
    m_houseAd->setClipsToBounds(true);
    m_houseAd->setAutoresizingMask(ui::autoresizing::FlexibleLeftMargin | ui::autoresizing::FlexibleRightMargin |
                                   ui::autoresizing::FlexibleTopMargin | ui::autoresizing::FlexibleBottomMargin);
    root->addSubview(m_houseAd);

    // The button sits 16 points from the right edge, and its flexible left margin keeps it there
    // when the view resizes.
    m_closeButton = ui::Button::create({area.width() - 76, 30, 60, 30});
    m_closeButton->setTitle("关闭");
    m_closeButton->setTitleColor(ui::Color::white());
    m_closeButton->titleLabel()->setFont(ui::Font::system(15));
    m_closeButton->setBackgroundColor(ui::Color::white(0.3, 0.8));
    m_closeButton->layer().setCornerRadius(15);
    m_closeButton->setAutoresizingMask(ui::autoresizing::FlexibleLeftMargin);
    m_closeButton->addTarget(ui::bind(std::static_pointer_cast<InterstitialScreen>(shared_from_this()),
                                      &InterstitialScreen::onClose, "close"),
                             ui::ControlEvent::TouchUpInside);
    root->addSubview(m_closeButton);
}

void InterstitialScreen::onClose(ui::Object*) { close(true); }

void InterstitialScreen::close(bool animated) {
    // The m_closing flag stops a tap and InterstitialAd::dismiss from dismissing twice.
    if (m_closing) return;
    m_closing = true;
    std::weak_ptr<InterstitialAd> ad = m_ad;
    // If the ad has already been released, the dismissal finishes without a callback.
    dismissViewControllerAnimated(animated, [ad] {
        if (auto self = ad.lock()) self->onDismissed();
    });
}

}  // namespace services
