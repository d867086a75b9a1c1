/*
 * The wait spinner is built once, in the singleton's constructor. showWaitViewNeedMaskView adds
 * the box (and the mask, when asked) to the window and fades it in only on the first show since a
 * hide. hideWaitView fades both out and removes them at the fade's end, unless another show came
 * during the fade. showMessage and dismissFromSuperView pass through to the PopNewView singleton.
 */
#include "views/PopManager.h"

#include "foundation/Log.h"
#include "context/AppContext.h"
#include "ui/Animation.h"
#include "ui/Device.h"
#include "views/PopNewView.h"

// The instance is built on the first call, so the box is centred on the window's or the screen's
// size at that moment.
PopManager& PopManager::sharedInstance() {
    static PopManager instance;
    return instance;
}

PopManager::PopManager() {
    // The box is centred on the root screen's view as it is now; without a window yet, on the
    // main screen.
    ui::Rect area = ui::Screen::main().bounds();
    if (auto window = appWindow()) {
        if (auto root = window->rootViewController()) area = root->view()->bounds();
    }
    const double w = area.width();
    const double h = area.height();

    // The mask is a fixed 1024-point square at the window's origin. It starts transparent so that
    // the first show can fade it in.
    m_maskView = ui::View::create({0, 0, kMaskSide, kMaskSide});
    m_maskView->setBackgroundColor(ui::Color::black());
    m_maskView->setAlpha(0);

    // The box is centred in the area: an area 320 wide gives x = (320 - 80) / 2 = 120.
    m_waitView = ui::View::create({static_cast<float>((w - kBoxSide) / 2), static_cast<float>((h - kBoxSide) / 2),
                                   kBoxSide, kBoxSide});
    m_waitView->setBackgroundColor(ui::Color::black());
    m_waitView->layer().setCornerRadius(10);
    m_waitView->setAlpha(0);

    m_myAct = ui::ActivityIndicator::create(ui::ActivityIndicatorStyle::WhiteLarge);
    m_myAct->sizeToFit();
    const double side = m_myAct->frame().width();
    // The spinner is centred in the 80-point box by the size sizeToFit gave it.
    m_myAct->setFrame({(kBoxSide - side) / 2, (kBoxSide - side) / 2, side, side});
    m_myAct->startAnimating();
    m_waitView->addSubview(m_myAct);
}

void PopManager::showMessage(const std::string& message, std::int32_t location,
                             const std::shared_ptr<ui::View>& superview) {
    if (message.empty() || !superview) return;
    const auto& toast = PopNewView::sharedInstance();
    toast->showWithMessage(message, location, superview);
    superview->addSubview(toast);  // moves it from an earlier superview, on top
}

void PopManager::showWaitViewNeedMaskView(bool needMaskView) {
    if (auto window = appWindow()) {
        if (needMaskView) {
            // addSubview on a view that is already shown brings it to the front. m_maskWanted
            // records the request so that a hide's completion keeps the mask.
            window->addSubview(m_maskView);
            m_maskWanted = true;
        }
        // The box is added after the mask so that it lies above it.
        window->addSubview(m_waitView);
    } else {
        foundation::log("wait view: no window to show it in");
    }
    // A repeated show does not restart the fade-in.
    if (m_isShow) return;
    m_isShow = true;
    auto mask = m_maskView;
    auto box = m_waitView;
    ui::animate(kFadeDuration, [mask, box] {
        mask->setAlpha(kMaskAlpha);
        box->setAlpha(kBoxAlpha);
    });
}

void PopManager::hideWaitView() {
    if (!m_isShow) return;
    m_isShow = false;
    // This flag is cleared so that a show during the fade-out which does not ask for the mask lets
    // the completion remove the mask.
    m_maskWanted = false;
    auto mask = m_maskView;
    auto box = m_waitView;
    ui::animate(
        kFadeDuration,
        [mask, box] {
            mask->setAlpha(0);
            box->setAlpha(0);
        },
        [this, mask, box](bool) {
            // Shown again during the fade-out: the box stays, and the mask when that show asked
            // for it.
            if (m_isShow) {
                if (!m_maskWanted) mask->removeFromSuperview();
                return;
            }
            // The views are removed and their alpha stays 0, ready for the next fade-in.
            box->removeFromSuperview();
            mask->removeFromSuperview();
        });
}

void PopManager::dismissFromSuperView() { PopNewView::sharedInstance()->dismissFromSuperView(); }
