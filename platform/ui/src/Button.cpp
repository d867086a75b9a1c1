/*
 * A control that shows a title and/or an image. Per-state values for title, title colour, image
 * and background image are kept in m_states, keyed by state bits. Lookups fall back from the exact
 * state to its single bits and then to normal. refresh copies the resolved values into the label
 * and image view after every setter and state change. layoutSubviews places the image and title
 * side by side inside the content insets, following the control's alignment.
 */
#include "ui/Button.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {
const Color kSystemTint = Color::rgb255(0, 122, 255);
}

std::shared_ptr<Button> Button::create(const Rect& frame, ButtonType type) {
    return std::make_shared<Button>(frame, type);
}

Button::Button(const Rect& frame, ButtonType type) : Control(frame), m_type(type) {
    m_titleLabel = Label::create();
    m_titleLabel->setFont(Font::system(type == ButtonType::System ? 15 : 18));
    m_titleLabel->setTextAlignment(TextAlignment::Center);
    m_titleLabel->setLineBreakMode(LineBreakMode::TruncateMiddle);
    // Both stay hidden until refresh finds a title or an image to show.
    m_titleLabel->setHidden(true);
    m_imageView = ImageView::create();
    m_imageView->setHidden(true);
    addSubview(m_imageView);
    addSubview(m_titleLabel);
    // Runs here so a new button already shows its defaults.
    refresh();
}

const Button::StateValues* Button::valuesFor(unsigned state) const {
    auto it = m_states.find(state);
    // The pointer goes into the map; it stays valid only while m_states is not changed.
    return it == m_states.end() ? nullptr : &it->second;
}

template <class Get>
auto Button::lookup(unsigned state, Get get) const -> decltype(get(StateValues{})) {
    // The exact state first, then its single bits (selected before highlighted), then normal.
    if (auto v = valuesFor(state); v && get(*v)) return get(*v);
    for (unsigned bit : {ControlState::Disabled, ControlState::Selected, ControlState::Highlighted}) {
        if (!(state & bit)) continue;
        if (auto v = valuesFor(bit); v && get(*v)) return get(*v);
    }
    if (auto v = valuesFor(ControlState::Normal); v && get(*v)) return get(*v);
    return {};
}

void Button::setTitle(const std::optional<std::string>& title, unsigned state) {
    // Setting nullopt leaves the entry but makes lookups fall through to other states.
    m_states[state].title = title;
    refresh();
}

std::optional<std::string> Button::titleForState(unsigned state) const {
    return lookup(state, [](const StateValues& v) { return v.title; });
}

void Button::setTitleColor(std::optional<Color> color, unsigned state) {
    m_states[state].titleColor = color;
    refresh();
}

Color Button::titleColorForState(unsigned state) const {
    // An explicit colour always wins. Otherwise System buttons use the tint: grey when disabled,
    // 20% alpha when highlighted.
    if (auto c = lookup(state, [](const StateValues& v) { return v.titleColor; })) return *c;
    if (m_type == ButtonType::System) {
        if (state & ControlState::Disabled) return Color::white(0.55);
        return (state & ControlState::Highlighted) ? kSystemTint.withAlpha(0.2) : kSystemTint;
    }
    // Non-system buttons default to white.
    return Color::white();
}

void Button::setImage(std::shared_ptr<Image> image, unsigned state) {
    m_states[state].image = std::move(image);
    refresh();
}

std::shared_ptr<Image> Button::imageForState(unsigned state) const {
    return lookup(state, [](const StateValues& v) { return v.image; });
}

void Button::setBackgroundImage(std::shared_ptr<Image> image, unsigned state) {
    m_states[state].backgroundImage = std::move(image);
    refresh();
}

std::shared_ptr<Image> Button::backgroundImageForState(unsigned state) const {
    return lookup(state, [](const StateValues& v) { return v.backgroundImage; });
}

std::string Button::currentTitle() const {
    // A missing title resolves to an empty string, which refresh uses to hide the label.
    return titleForState(state()).value_or("");
}

Color Button::currentTitleColor() const {
    return titleColorForState(state());
}

std::shared_ptr<Image> Button::currentImage() const {
    return imageForState(state());
}

std::shared_ptr<Image> Button::currentBackgroundImage() const {
    return backgroundImageForState(state());
}

const std::shared_ptr<Label>& Button::titleLabel() {
    return m_titleLabel;
}

const std::shared_ptr<ImageView>& Button::imageView() {
    return m_imageView;
}

void Button::setContentEdgeInsets(EdgeInsets insets) {
    m_contentInsets = insets;
    setNeedsLayout();
}

void Button::setTitleEdgeInsets(EdgeInsets insets) {
    m_titleInsets = insets;
    setNeedsLayout();
}

void Button::setImageEdgeInsets(EdgeInsets insets) {
    m_imageInsets = insets;
    setNeedsLayout();
}

void Button::stateDidChange() {
    refresh();
}

void Button::refresh() {
    std::string title = currentTitle();
    m_titleLabel->setText(title);
    m_titleLabel->setHidden(title.empty());
    m_titleLabel->setTextColor(currentTitleColor());
    auto image = currentImage();
    m_imageView->setImage(image);
    m_imageView->setHidden(!image);
    setNeedsLayout();
    setNeedsDisplay();
}

Size Button::sizeThatFits(Size) const {
    // Width is title plus image plus the left and right insets; height is the taller of the two
    // plus the top and bottom insets. A 60×18 title, a 20×20 image and insets of 5 give 90×30.
    Size title = m_titleLabel->text().empty() ? Size{} : m_titleLabel->sizeThatFits({kUnbounded, kUnbounded});
    auto image = currentImage();
    Size img = image ? Size{image->width(), image->height()} : Size{};
    return {title.width + img.width + m_contentInsets.left + m_contentInsets.right,
            std::max(title.height, img.height) + m_contentInsets.top + m_contentInsets.bottom};
}

void Button::layoutSubviews() {
    View::layoutSubviews();
    Rect content = m_contentInsets.inset(bounds());
    auto image = currentImage();
    Size img = image ? Size{image->width(), image->height()} : Size{};
    Size title = m_titleLabel->text().empty() ? Size{} : m_titleLabel->sizeThatFits({kUnbounded, kUnbounded});
    // The title is cut to the width the image leaves in the content, and never goes below zero.
    title.width = std::min(title.width, std::max(0.0, content.width() - img.width));
    double total = img.width + title.width;

    // Centred unless the alignment says otherwise: for content from 0 to 100 and a total of 80, x0
    // is 10.
    double x0 = content.midX() - total / 2;
    switch (contentHorizontalAlignment()) {
    case ContentHorizontalAlignment::Left: x0 = content.x(); break;
    case ContentHorizontalAlignment::Right: x0 = content.maxX() - total; break;
    default: break;
    }
    auto yFor = [&](double h) {
        switch (contentVerticalAlignment()) {
        case ContentVerticalAlignment::Top: return content.y();
        case ContentVerticalAlignment::Bottom: return content.maxY() - h;
        default: return content.midY() - h / 2;
        }
    };
    Rect imageRect{x0, yFor(img.height), img.width, img.height};
    Rect titleRect{x0 + img.width, yFor(title.height), title.width, title.height};
    // Fill with no image stretches the title across the full content width.
    if (contentHorizontalAlignment() == ContentHorizontalAlignment::Fill && !image) titleRect = {content.x(), yFor(title.height), content.width(), title.height};
    // The insets shrink each rect after it is placed, so they nudge one element without moving the
    // other.
    m_imageView->setFrame(m_imageInsets.inset(imageRect).offsetBy(0, 0));
    m_titleLabel->setFrame(m_titleInsets.inset(titleRect));
    // Text alignment follows the horizontal alignment, so a label wider than its text lines up the
    // same way.
    m_titleLabel->setTextAlignment(contentHorizontalAlignment() == ContentHorizontalAlignment::Left    ? TextAlignment::Left
                                   : contentHorizontalAlignment() == ContentHorizontalAlignment::Right ? TextAlignment::Right
                                                                                                        : TextAlignment::Center);
}

}  // namespace ui
