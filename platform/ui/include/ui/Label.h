#pragma once
// A read-only text: one font, one colour, an alignment and a line limit.
#include <memory>
#include <string>

#include "ui/Font.h"
#include "ui/View.h"

namespace ui {

class Label : public View {
public:
    static std::shared_ptr<Label> create(const Rect& frame = {});
    explicit Label(const Rect& frame = {});

    const std::string& text() const { return m_text; }
    void setText(const std::string& text);
    const Font& font() const { return m_font; }
    void setFont(const Font& font);
    Color textColor() const { return m_textColor; }
    void setTextColor(Color color);
    TextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(TextAlignment alignment);
    // 1 by default; 0 means no limit.
    int numberOfLines() const { return m_numberOfLines; }
    void setNumberOfLines(int lines);
    LineBreakMode lineBreakMode() const { return m_lineBreak; }
    void setLineBreakMode(LineBreakMode mode);

    // The text's size within the given size, with this label's font and line limit.
    Size sizeThatFits(Size size) const override;
    // The text's height at the width, rounded up to whole points (what a stack gives it).
    double measuredHeight(double width) const;
    double fittingHeight(double width) override { return measuredHeight(width); }

private:
    std::string m_text;
    Font m_font = Font::system(17);
    Color m_textColor = Color::black();
    TextAlignment m_alignment = TextAlignment::Left;
    int m_numberOfLines = 1;
    LineBreakMode m_lineBreak = LineBreakMode::TruncateTail;
};

}  // namespace ui
