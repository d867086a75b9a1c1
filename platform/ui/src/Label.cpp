/*
 * A text view that ignores touches. Changes that alter the measured text size (text, font, line
 * count, line breaking) invalidate the stack item so layout measures again, while colour and
 * alignment only need a redraw. Both measuring methods go through textSize and round up to whole
 * points.
 */
#include "ui/Label.h"

#include <cmath>

namespace ui {

std::shared_ptr<Label> Label::create(const Rect& frame) {
    return std::make_shared<Label>(frame);
}

Label::Label(const Rect& frame) : View(frame) {
    setUserInteractionEnabled(false);
}

void Label::setText(const std::string& text) {
    // Unchanged text skips the layout invalidation.
    if (text == m_text) return;
    m_text = text;
    invalidateStackItem();
}

void Label::setFont(const Font& font) {
    m_font = font;
    invalidateStackItem();
}

void Label::setTextColor(Color color) {
    m_textColor = color;
    setNeedsDisplay();
}

void Label::setTextAlignment(TextAlignment alignment) {
    m_alignment = alignment;
    setNeedsDisplay();
}

void Label::setNumberOfLines(int lines) {
    // Negative counts are stored as 0.
    m_numberOfLines = std::max(0, lines);
    invalidateStackItem();
}

void Label::setLineBreakMode(LineBreakMode mode) {
    m_lineBreak = mode;
    invalidateStackItem();
}

Size Label::sizeThatFits(Size size) const {
    Size s = textSize(m_text, m_font, size, m_numberOfLines, m_lineBreak);
    return {std::ceil(s.width), std::ceil(s.height)};
}

double Label::measuredHeight(double width) const {
    return std::ceil(textSize(m_text, m_font, {width, kUnbounded}, m_numberOfLines, m_lineBreak).height);
}

}  // namespace ui
