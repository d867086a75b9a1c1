/*
 * Notices are built from the "PopView" layout and count themselves down. create loads the layout
 * into a new notice, sets its text, font and image, and schedules animationFade after
 * kShowSeconds. animationFade fades the notice out through fadeOutGrowing and removes it from its
 * superview. The toast uses fadeOutGrowing as well.
 */
#include "views/PopView.h"

#include "ui/Device.h"
#include "ui/Image.h"
#include "views/CartoonFont.h"
#include "views/ViewClasses.h"

std::shared_ptr<PopView> PopView::create(const ui::Rect& frame, const std::string& msg, const std::string& image) {
    registerViewClasses();
    auto notice = std::make_shared<PopView>(frame);
    notice->m_msg = msg;
    notice->m_imageName = image;
    notice->setUp();
    return notice;
}

std::shared_ptr<PopView> PopView::createCentred(const std::string& msg, const std::string& image) {
    const ui::Rect screen = ui::Screen::main().bounds();
    // On a 320 x 480 screen the notice's frame is (110, 190, 100, 100).
    return create({(screen.width() - kSide) / 2, (screen.height() - kSide) / 2, kSide, kSide}, msg, image);
}

PopView::PopView(const ui::Rect& frame) : ui::View(frame) {}

std::vector<ui::Outlet> PopView::outlets() {
    return {ui::outlet("customView", m_customView), ui::outlet("tipImageView", m_tipImageView),
            ui::outlet("tipLabel", m_tipLabel)};
}

void PopView::setUp() {
    // Loading fills the outlets, so the weak tipLabel and tipImageView can be locked only after
    // this line.
    ui::Nib::load(kNibName, this);
    auto label = tipLabel();
    label->setText(m_msg);
    label->setFont(cartoonFont(15));
    tipImageView()->setImage(ui::Image::named(m_imageName));  // a missing image leaves it empty

    // customView is held strongly. It is given the notice's bounds and added as the notice's own
    // subview, dark at alpha 0.8 with rounded corners.
    m_customView->layer().setCornerRadius(5);
    m_customView->setFrame(bounds());
    m_customView->setBackgroundColor(ui::Color::black(0.8));
    addSubview(m_customView);

    // The countdown starts now, not when the notice reaches the screen.
    if (m_myTimer) m_myTimer->invalidate();
    m_myTimer = foundation::RunLoop::main().schedule(kShowSeconds, false, foundation::weakOf(*this),
                                                     [](PopView& self) { self.animationFade(); });
}

void PopView::fadeOutGrowing(ui::View& view, double duration, ui::AnimationCompletion completion) {
    ui::animate(
        duration,
        [&view] {
            view.setAlpha(0);
            view.setTransform(ui::Transform::scale(1.3, 1.3));
        },
        std::move(completion));
}

void PopView::animationFade() {
    std::weak_ptr<ui::View> weak = weak_from_this();
    fadeOutGrowing(*this, kFadeDuration, [weak](bool) {
        // The completion holds the notice weakly, so a notice released during its fade is not kept
        // alive by it.
        auto self = std::static_pointer_cast<PopView>(weak.lock());
        if (!self) return;
        if (self->m_myTimer) self->m_myTimer->invalidate();
        self->removeFromSuperview();
        // Alpha and scale are reset after removal, so the view is back at full size and opacity if
        // it is added again.
        self->setAlpha(1);
        self->setTransform(ui::Transform::identity());
    });
}
