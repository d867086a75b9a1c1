/*
 * The process-wide toast is laid out afresh for each message. showWithMessage stores the message,
 * place and superview, then calls handleMessageWidth. That call measures the text, sizes and
 * places the bubble, springs it in when it is not shown, and restarts a timer whose animationFade
 * fades it out through PopView::fadeOutGrowing and removes it. Two counters void stale
 * completions: m_fadeGeneration voids a fade overtaken by a new message or a dismissal, and
 * m_epoch voids a spring overtaken by a dismissal.
 */
#include "views/PopNewView.h"

#include <cmath>

#include "ui/Animation.h"
#include "ui/Device.h"
#include "views/PopView.h"
#include "views/TextMeasure.h"

const std::shared_ptr<PopNewView>& PopNewView::sharedInstance() {
    // The instance is made on first use and kept for the whole process; callers hold it by
    // reference.
    static const std::shared_ptr<PopNewView> instance = std::make_shared<PopNewView>();
    return instance;
}

PopNewView::PopNewView() { setBackgroundColor(ui::Color::clear()); }

float PopNewView::getWidthWithText(const std::string& text, ui::Size size, const ui::Font& font) const {
    return textWidthWithin(text, size, font);
}

// For example, a measured height of 17 gives 2 s, and a height of 20 or more gives 3 s.
double PopNewView::showSecondsForHeight(float height) {
    return height >= kLongTextHeight ? kLongTextSeconds : kShortTextSeconds;
}

void PopNewView::showWithMessage(const std::string& message, std::int32_t location,
                                 const std::shared_ptr<ui::View>& superview) {
    if (message.empty() || !superview) return;
    // A message during the fade-out is shown afresh instead of being taken away by the fade's end.
    if (m_fading) cancelFade();
    m_message = message;
    m_location = location;
    m_mySuperView = superview;
    handleMessageWidth();
}

void PopNewView::handleMessageWidth() {
    // The subviews are removed and added again in order on each message, so the background always
    // lies under the label.
    removeAllSubviews();
    const ui::Font font = ui::Font::system(kFontSize);
    // The label and the background are made once and reused for every later message.
    if (!m_messageLabel) {
        m_messageLabel = ui::Label::create();
        m_messageLabel->setFont(font);
        m_messageLabel->setTextColor(ui::Color::white());
        m_messageLabel->setNumberOfLines(0);
        m_messageLabel->setTextAlignment(ui::TextAlignment::Center);
    }
    if (!m_bgView) {
        m_bgView = ui::View::create();
        m_bgView->setBackgroundColor(ui::Color::black());
        m_bgView->setAlpha(0.8);
    }
    m_messageLabel->setText(m_message);

    // The text's box follows the main screen, the place follows the superview.
    const ui::Size box{ui::Screen::main().bounds().width() - 40, 40};
    const float w = getWidthWithText(m_message, box, font);
    // The same measure as MHandle's getHeightWithText, which the toast must not reach up to.
    const float h = textHeightWithin(m_message, box, font);
    m_trueHeight = h;

    const ui::Rect area = m_mySuperView->bounds();
    // The bubble is the text width plus 20, and it is centred: an area 320 wide with w 100 gives x
    // = (320 - 120) / 2 = 100.
    const double x = static_cast<float>((area.width() - (w + 20)) / 2);
    double y;
    // y is the bubble's top edge. On an area 480 high, bottom gives 400, and centre with h 17
    // gives 231.5.
    switch (m_location) {
    case kLocationTop: y = kEdgeDistance; break;
    case kLocationBottom: y = static_cast<float>(area.height() - kEdgeDistance); break;
    default: y = static_cast<float>((area.height() - h) / 2); break;
    }
    // The bubble is 20 wider and 10 taller than the text, and the label is centred in it.
    setFrame({x, y, w + 20.0, h + 10.0});

    m_bgView->setFrame(bounds());
    m_messageLabel->setFrame({(bounds().width() - w) / 2, (bounds().height() - h) / 2, w, h});
    layer().setCornerRadius(5);
    layer().setMasksToBounds(true);
    addSubview(m_bgView);
    addSubview(m_messageLabel);

    // A message that arrives while the toast is shown only lays it out again in place; the spring
    // runs only from the hidden state.
    if (!m_isShow) {
        setTransform(ui::Transform::scale(0.7, 0.7));
        std::weak_ptr<ui::View> weak = weak_from_this();
        // The spring's end marks the toast as shown only if no dismissal has raised m_epoch since
        // the spring started.
        const std::uint64_t epoch = m_epoch;
        ui::animateWithSpring(
            kSpringDuration, 0, 0.3, 0.5, {}, [this] { setTransform(ui::Transform::identity()); },
            [weak, epoch](bool) {
                auto self = std::static_pointer_cast<PopNewView>(weak.lock());
                if (self && epoch == self->m_epoch) self->m_isShow = true;
            });
    }

    // Each message restarts the countdown from zero, so the toast fades 2 or 3 s after the last
    // message.
    if (m_myTimer) m_myTimer->invalidate();
    m_myTimer = foundation::RunLoop::main().schedule(showSecondsForHeight(h), false, foundation::weakOf(*this),
                                                     [](PopNewView& self) { self.animationFade(); });
}

void PopNewView::animationFade() {
    m_fading = true;
    // The number is captured so that a cancelFade or a newer fade, by raising the counter, makes
    // this completion do nothing.
    const std::uint64_t generation = ++m_fadeGeneration;
    std::weak_ptr<ui::View> weak = weak_from_this();
    PopView::fadeOutGrowing(*this, kFadeDuration, [weak, generation](bool) {
        auto self = std::static_pointer_cast<PopNewView>(weak.lock());
        if (!self || generation != self->m_fadeGeneration) return;  // a newer message took over
        self->m_fading = false;
        if (self->m_myTimer) self->m_myTimer->invalidate();
        self->removeFromSuperview();
        // Alpha and scale are restored so that the next message springs in from the hidden state's
        // values.
        self->setAlpha(1);
        self->setTransform(ui::Transform::identity());
        self->m_isShow = false;
    });
}

void PopNewView::cancelFade() {
    // Raising the counter voids the running fade's completion, so that completion will not remove
    // the new message.
    ++m_fadeGeneration;
    m_fading = false;
    // Back to the hidden state's values, so the new message springs in as a first one would.
    setAlpha(1);
    setTransform(ui::Transform::identity());
    m_isShow = false;
}

void PopNewView::dismissFromSuperView() {
    if (m_myTimer) m_myTimer->invalidate();
    if (m_fading) cancelFade();
    ++m_epoch;  // a spring still running must not mark the removed toast as shown
    removeFromSuperview();
    // Any running spring or fade is stopped before the view is reset below.
    removeAllAnimations();
    setAlpha(1);
    setTransform(ui::Transform::identity());
    m_isShow = false;
}
