/*
 * Builds a modal dialog from a layout file. create constructs it inside a shared_ptr, and setUp
 * loads the layout with the dialog as owner to fill the outlets, styles the parts and adds the
 * dimmed backdrop. showPopViewInView defers the showing to the main run loop. show then moves the
 * backdrop into the host, fills the texts, hides the absent side buttons, re-centres the button
 * row and keeps the delegate. A button press reports the button's tag to the delegate and animates
 * the backdrop away, and DialogButtonRow keeps the layout's spacing while centring whichever
 * buttons remain visible.
 */
#include "views/CustomPopView.h"

#include "foundation/RunLoop.h"
#include "ui/Animation.h"
#include "ui/Control.h"
#include "views/CartoonFont.h"
#include "views/ViewClasses.h"

std::shared_ptr<CustomPopView> CustomPopView::create(const ui::Rect& frame) {
    registerViewClasses();
    // The dialog must be owned by a shared_ptr, because buttonPressed calls shared_from_this.
    auto dialog = std::make_shared<CustomPopView>(frame);
    dialog->setUp();
    return dialog;
}

CustomPopView::CustomPopView(const ui::Rect& frame) : ui::View(frame) {}

std::vector<ui::Outlet> CustomPopView::outlets() {
    return {
        ui::outlet("customView", m_customView),   ui::outlet("popUpView", m_popUpView),
        ui::outlet("titleLabel", m_titleLabel),   ui::outlet("contentLabel", m_contentLabel),
        ui::outlet("tipsLabel", m_tipsLabel),     ui::outlet("labelBgView", m_labelBgView),
        ui::outlet("middleBtn", m_middleBtn),     ui::outlet("leftBtn", m_leftBtn),
        ui::outlet("rightBtn", m_rightBtn),
    };
}

std::vector<ui::Action> CustomPopView::actions() {
    return {ui::action("buttonPressed", this, &CustomPopView::buttonPressed)};
}

void CustomPopView::setUp() {
    // The loaded views live here until the backdrop goes into the dialog below; every other
    // part lives inside it.
    const auto contents = ui::Nib::load(kNibName, this);
    auto backdrop = customView();
    auto card = popUpView();

    // The backdrop fills the dialog's bounds and dims whatever lies beneath it to 60% black.
    backdrop->setFrame(bounds());
    backdrop->setBackgroundColor(ui::Color::black(0.6));

    labelBgView()->layer().setCornerRadius(5);
    card->layer().setCornerRadius(5);
    card->layer().setShadowOpacity(0.8);
    card->layer().setShadowOffset({0, 0});

    for (const auto& button : {rightBtn(), leftBtn(), middleBtn()}) button->layer().setCornerRadius(3);

    addSubview(backdrop);

    titleLabel()->setFont(cartoonFont(22));
    contentLabel()->setFont(cartoonFont(18));
    middleBtn()->titleLabel()->setFont(cartoonFont(17));
    rightBtn()->titleLabel()->setFont(cartoonFont(14));
    leftBtn()->titleLabel()->setFont(cartoonFont(14));
    tipsLabel()->setFont(cartoonFont(13));
}

void CustomPopView::showPopViewInView(const std::shared_ptr<ui::View>& host, const std::string& title,
                                      const std::string& message, const std::optional<std::string>& tips,
                                      const std::string& middleButtonTitle,
                                      const std::optional<std::string>& leftButtonTitle,
                                      const std::optional<std::string>& rightBtnTitle,
                                      std::weak_ptr<KpAlertViewDelegate> delegate, bool animated) {
    // The arguments are copied into one request, so the deferred task does not depend on the
    // caller's strings.
    ShowRequest request{title,         message, tips, middleButtonTitle, leftButtonTitle, rightBtnTitle,
                        std::move(delegate), animated};
    std::weak_ptr<ui::View> weakHost = host;
    // Showing happens on a later turn of the main run loop, not during this call. The host is held
    // weakly, so a host destroyed in the meantime is simply skipped.
    foundation::RunLoop::main().post(foundation::weakOf(*this),
                                     [weakHost, request = std::move(request)](CustomPopView& self) {
                                         if (auto hostView = weakHost.lock()) self.show(hostView, request);
                                     });
}

void CustomPopView::show(const std::shared_ptr<ui::View>& host, const ShowRequest& request) {
    auto backdrop = customView();
    if (!backdrop) return;  // shown once already: a dialog serves one showing
    host->addSubview(backdrop);

    titleLabel()->setText(request.title);
    contentLabel()->setText(request.message);
    // With no tips, the label is set to empty text rather than keeping the layout's placeholder.
    tipsLabel()->setText(request.tips.value_or(""));

    middleBtn()->setTitle(request.middleTitle, ui::ControlState::Normal);
    // Buttons are only ever hidden here; the layout file places the ones that show.
    if (request.leftTitle) {
        leftBtn()->setTitle(*request.leftTitle, ui::ControlState::Normal);
    } else {
        leftBtn()->setHidden(true);
    }
    if (request.rightTitle) {
        rightBtn()->setTitle(*request.rightTitle, ui::ControlState::Normal);
    } else {
        rightBtn()->setHidden(true);
    }

    // The row centres the buttons left showing, at once, so they are where they show.
    if (auto row = middleBtn()->superview()) {
        row->setNeedsLayout();
        row->layoutIfNeeded();
    }

    // The delegate is kept weakly. A delegate that has gone away by the time of a press just gets
    // no call.
    m_delegate = request.delegate;
    if (request.animated) showAnimate();
}

void CustomPopView::showAnimate() {
    auto backdrop = customView();
    if (!backdrop) return;
    // The backdrop starts shrunk by kZoomScale and fully transparent, then grows back to normal
    // size and full opacity over kAnimationDuration.
    backdrop->setTransform(ui::Transform::scale(kZoomScale, kZoomScale));
    backdrop->setAlpha(0);
    ui::animate(kAnimationDuration, [backdrop] {
        backdrop->setAlpha(1);
        backdrop->setTransform(ui::Transform::identity());
    });
}

void CustomPopView::buttonPressed(ui::Object* sender) {
    // The delegate may drop its reference to this dialog while it handles the press.
    auto protector = shared_from_this();
    // A sender that is not a view still dismisses the dialog; only the delegate call is skipped.
    const auto* button = dynamic_cast<const ui::View*>(sender);
    // The button's tag from the layout tells the delegate which button was pressed.
    if (auto target = delegate(); target && button) target->popView(*this, button->tag());
    removeAnimate();
}

void CustomPopView::removeAnimate() {
    auto backdrop = customView();
    if (!backdrop) return;
    // The completion holds the backdrop weakly, so the pending animation does not keep it alive. A
    // backdrop already destroyed is not removed twice.
    std::weak_ptr<ui::View> weakBackdrop = backdrop;
    ui::animate(
        kAnimationDuration,
        [backdrop] {
            backdrop->setTransform(ui::Transform::scale(kZoomScale, kZoomScale));
            backdrop->setAlpha(0);
        },
        [weakBackdrop](bool) {
            // The finished flag is ignored: the backdrop is removed from its host whether or not
            // the animation completed.
            if (auto view = weakBackdrop.lock()) view->removeFromSuperview();
        });
}

void DialogButtonRow::awakeFromNib() {
    ui::View::awakeFromNib();
    const auto& buttons = subviews();
    // The spacing is the gap between the first two buttons as the layout places them. For example,
    // a first button ending at x 100 and a second starting at 112 give a spacing of 12. With fewer
    // than two buttons, m_spacing keeps its initial value.
    if (buttons.size() >= 2) m_spacing = buttons[1]->frame().x() - buttons[0]->frame().maxX();
}

void DialogButtonRow::layoutSubviews() {
    ui::View::layoutSubviews();
    double total = 0;
    int shown = 0;
    for (const auto& button : subviews()) {
        if (button->isHidden()) continue;
        total += button->frame().width();
        ++shown;
    }
    // With no visible button nothing moves, which also avoids multiplying the spacing by -1 below.
    if (shown == 0) return;
    total += m_spacing * (shown - 1);
    // For example, two visible 80-wide buttons with spacing 12 in a 300-wide row give a total of
    // 172, so x starts at 64 and the second button sits at 156.
    double x = (bounds().width() - total) / 2;
    for (const auto& button : subviews()) {
        if (button->isHidden()) continue;
        const ui::Rect frame = button->frame();
        // Only x changes; each button keeps its y position and size from the layout.
        button->setFrame({x, frame.y(), frame.width(), frame.height()});
        x += frame.width() + m_spacing;
    }
}
