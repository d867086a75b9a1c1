/*
 * A spinner view whose size and default colour come from its style. It starts hidden and ignores
 * touches, and shows itself when it starts animating. While running it reports which of twelve
 * steps it is on, computed from the main run loop's clock rather than stored, so nothing needs to
 * tick it.
 */
#include "ui/ActivityIndicator.h"

#include <cmath>

#include "foundation/RunLoop.h"

namespace ui {

namespace {
Size sizeFor(ActivityIndicatorStyle style) {
    // WhiteLarge is 37 by 37; every other style is 20 by 20.
    return style == ActivityIndicatorStyle::WhiteLarge ? Size{37, 37} : Size{20, 20};
}
Color colorFor(ActivityIndicatorStyle style) {
    // Gray gets half-white; every other style gets full white.
    return style == ActivityIndicatorStyle::Gray ? Color::white(0.5) : Color::white();
}
}  // namespace

std::shared_ptr<ActivityIndicator> ActivityIndicator::create(ActivityIndicatorStyle style) {
    return std::make_shared<ActivityIndicator>(style);
}

ActivityIndicator::ActivityIndicator(ActivityIndicatorStyle style)
    : View({0, 0, sizeFor(style).width, sizeFor(style).height}), m_style(style), m_color(colorFor(style)) {
    setUserInteractionEnabled(false);
    setHidden(true);
}

void ActivityIndicator::setStyle(ActivityIndicatorStyle style) {
    m_style = style;
    m_color = colorFor(style);
    Rect f = frame();
    Size s = sizeFor(style);
    // Keeps the centre fixed: a frame of {0, 0, 20, 20} (centre 10, 10) switched to WhiteLarge
    // becomes {-8.5, -8.5, 37, 37}.
    setFrame({f.midX() - s.width / 2, f.midY() - s.height / 2, s.width, s.height});
}

void ActivityIndicator::setColor(Color color) {
    m_color = color;
    setNeedsDisplay();
}

void ActivityIndicator::startAnimating() {
    if (m_animating) return;
    m_animating = true;
    m_startTime = foundation::RunLoop::main().now();
    setHidden(false);
    setNeedsDisplay();
}

void ActivityIndicator::stopAnimating() {
    if (!m_animating) return;
    m_animating = false;
    if (m_hidesWhenStopped) setHidden(true);
    setNeedsDisplay();
}

void ActivityIndicator::setHidesWhenStopped(bool hides) {
    m_hidesWhenStopped = hides;
    // While stopped, the hidden state follows the flag at once; while animating, the flag only
    // matters at the next stop.
    if (!m_animating) setHidden(hides);
}

int ActivityIndicator::phase() const {
    if (!m_animating) return 0;
    double elapsed = foundation::RunLoop::main().now() - m_startTime;
    // Twelve steps a second, wrapping: 1.3 s elapsed gives floor(15.6) = 15, and 15 % 12 = 3.
    return int(std::floor(elapsed * 12)) % 12;
}

Size ActivityIndicator::sizeThatFits(Size) const {
    return sizeFor(m_style);
}

}  // namespace ui
