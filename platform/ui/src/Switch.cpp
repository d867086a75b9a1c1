/*
 * A fixed-size 51×31 toggle control whose one subview, the thumb, sits on the left when off and on
 * the right when on. When on, the background and border take the on-tint; when off, they are white
 * with a light gray border. `setOn` records the state and then moves the thumb and recolors,
 * animated or not. A tap flips the state and sends both TouchUpInside and ValueChanged.
 * `thumbPosition` reads the thumb's presentation frame, so it reports positions between 0 and 1
 * while an animation runs.
 */
#include "ui/Switch.h"

#include "ui/Animation.h"

namespace ui {

namespace {
constexpr double kWidth = 51;
constexpr double kHeight = 31;
constexpr double kThumb = 27;
const Color kOffBorder = Color::rgb255(229, 229, 229);
}  // namespace

std::shared_ptr<Switch> Switch::create(const Rect& frame) {
    return std::make_shared<Switch>(frame);
}

// Only the frame's origin is used; the size is always 51×31.
Switch::Switch(const Rect& frame) : Control({frame.x(), frame.y(), kWidth, kHeight}) {
    layer().setCornerRadius(kHeight / 2);
    layer().setBorderWidth(1.5);
    layer().setBorderColor(kOffBorder);
    setBackgroundColor(Color::white());
    auto thumb = View::create({2, 2, kThumb, kThumb});
    thumb->setBackgroundColor(Color::white());
    thumb->layer().setCornerRadius(kThumb / 2);
    thumb->layer().setShadowOpacity(0.3);
    thumb->layer().setShadowOffset({0, 2});
    thumb->layer().setShadowRadius(2);
    thumb->setUserInteractionEnabled(false);
    addSubview(thumb);
}

void Switch::setOn(bool on, bool animated) {
    // Setting the current value does nothing, so no animation starts.
    if (m_on == on) return;
    m_on = on;
    auto apply = [this] {
        if (subviews().empty()) return;
        auto& thumb = subviews().front();
        // On, the thumb sits at x = 51 - 27 - 2 = 22; off, it sits at x = 2.
        thumb->setFrame({m_on ? kWidth - kThumb - 2 : 2, 2, kThumb, kThumb});
        setBackgroundColor(m_on ? m_onTint : Color::white());
        layer().setBorderColor(m_on ? m_onTint : kOffBorder);
    };
    if (animated) animate(0.2, apply);
    else performWithoutAnimation(apply);
}

// While off, the color is only stored, and the next `setOn(true)` applies it.
void Switch::setOnTintColor(Color color) {
    m_onTint = color;
    if (m_on) {
        setBackgroundColor(color);
        layer().setBorderColor(color);
    }
}

double Switch::thumbPosition() const {
    if (subviews().empty()) return m_on ? 1 : 0;
    double x = subviews().front()->presentationFrame().x();
    // 51 - 27 - 4 = 20 is the thumb's travel from 2 to 22. For example, x = 2 gives 0, x = 22
    // gives 1 and x = 12 gives 0.5.
    return (x - 2) / (kWidth - kThumb - 4);
}

void Switch::touchUpInside() {
    setOn(!m_on, true);
    sendActionsForControlEvents(ControlEvent::TouchUpInside | ControlEvent::ValueChanged);
}

}  // namespace ui
