/*
 * A modal alert: a screen-sized dimming view holding a centred card with a title, a message and
 * buttons. create runs build after construction, because build needs weak_from_this, which works
 * only once a shared_ptr owns the object. show adds the alert to the key window and keeps a strong
 * reference in a file-wide list. A tap or pressButtonAtIndex tells the delegate and onButton, then
 * dismissal takes the alert off the window and out of the list.
 */
#include "ui/AlertView.h"

#include <algorithm>

#include "foundation/Log.h"
#include "ui/Application.h"
#include "ui/Device.h"
#include "ui/Window.h"

namespace ui {

namespace {
constexpr double kCardWidth = 270;
constexpr double kButtonHeight = 44;
const Color kButtonTint = Color::rgb255(0, 122, 255);

// Holds every shown alert, so it stays alive on screen after the caller drops its pointer;
// visibleAlerts returns a copy of this list.
std::vector<std::shared_ptr<AlertView>>& shownAlerts() {
    static std::vector<std::shared_ptr<AlertView>> alerts;
    return alerts;
}
}  // namespace

std::shared_ptr<AlertView> AlertView::create(std::string title, std::string message,
                                             std::weak_ptr<AlertViewDelegate> delegate, std::string cancelButtonTitle,
                                             std::vector<std::string> otherButtonTitles) {
    auto alert = std::make_shared<AlertView>(std::move(title), std::move(message), std::move(delegate),
                                             std::move(cancelButtonTitle), std::move(otherButtonTitles));
    alert->build();
    return alert;
}

AlertView::AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
                     std::string cancelButtonTitle, std::vector<std::string> otherButtonTitles)
    : View(Screen::main().bounds()), m_title(std::move(title)), m_message(std::move(message)),
      m_delegate(std::move(delegate)) {
    // A cancel title, when given, always takes index 0 and the others follow: cancel "No" with
    // others {"Yes"} gives titles {"No", "Yes"}. Without one, m_cancelIndex keeps its declared
    // value.
    if (!cancelButtonTitle.empty()) {
        m_cancelIndex = 0;
        m_buttonTitles.push_back(std::move(cancelButtonTitle));
    }
    for (auto& t : otherButtonTitles) m_buttonTitles.push_back(std::move(t));
}

std::string AlertView::buttonTitleAtIndex(int index) const {
    if (index < 0 || index >= numberOfButtons()) return {};
    return m_buttonTitles[std::size_t(index)];
}

void AlertView::build() {
    setBackgroundColor(Color::black(0.4));
    setAutoresizingMask(autoresizing::FlexibleSize);
    m_card = View::create({0, 0, kCardWidth, 100});
    m_card->setBackgroundColor(Color::white(0.97));
    m_card->layer().setCornerRadius(12);
    m_card->setClipsToBounds(true);
    addSubview(m_card);
    m_titleLabel = Label::create();
    m_titleLabel->setFont(Font::boldSystem(17));
    m_titleLabel->setTextAlignment(TextAlignment::Center);
    m_titleLabel->setNumberOfLines(0);
    m_titleLabel->setText(m_title);
    m_card->addSubview(m_titleLabel);
    m_messageLabel = Label::create();
    m_messageLabel->setFont(Font::system(13));
    m_messageLabel->setTextAlignment(TextAlignment::Center);
    m_messageLabel->setNumberOfLines(0);
    m_messageLabel->setText(m_message);
    m_card->addSubview(m_messageLabel);
    // The callbacks hold the alert only weakly, so the buttons, which the alert owns through the
    // card, do not keep it alive in a cycle.
    std::weak_ptr<View> weak = weak_from_this();
    for (std::size_t i = 0; i < m_buttonTitles.size(); ++i) {
        auto button = Button::create({}, ButtonType::System);
        button->setTitle(m_buttonTitles[i]);
        button->setTitleColor(kButtonTint);
        button->titleLabel()->setFont(int(i) == m_cancelIndex ? Font::boldSystem(17) : Font::system(17));
        // The tag is the button's index; onButtonTapped reads it back to know which button fired.
        button->setTag(int(i));
        button->setBackgroundColor(Color::white(0.97));
        button->addTarget(callback([weak](Object* sender) {
                              if (auto self = std::static_pointer_cast<AlertView>(weak.lock())) self->onButtonTapped(sender);
                          }),
                          ControlEvent::TouchUpInside);
        m_card->addSubview(button);
        m_buttons.push_back(button);
    }
    // Hairlines above the buttons, and between two side by side.
    std::size_t lines = m_buttons.size() == 2 ? 2 : m_buttons.size();
    // Two buttons get one horizontal line and one vertical divider; any other count gets one line
    // above each button, so three buttons give three lines.
    for (std::size_t i = 0; i < lines; ++i) {
        auto line = View::create();
        line->setBackgroundColor(Color::white(0.8));
        m_card->addSubview(line);
        m_lines.push_back(line);
    }
    setNeedsLayout();
}

void AlertView::layoutSubviews() {
    View::layoutSubviews();
    // Text keeps 16 points of margin on each side of the 270-wide card, leaving 238.
    double textWidth = kCardWidth - 32;
    double y = 20;
    // An empty title or message takes no height and no gap, so a message-only alert starts its
    // message at y = 20.
    double titleHeight = m_title.empty() ? 0 : m_titleLabel->measuredHeight(textWidth);
    m_titleLabel->setFrame({16, y, textWidth, titleHeight});
    y += titleHeight + (m_title.empty() ? 0 : 4);
    double messageHeight = m_message.empty() ? 0 : m_messageLabel->measuredHeight(textWidth);
    m_messageLabel->setFrame({16, y, textWidth, messageHeight});
    y += messageHeight + 20;
    // Two buttons sit side by side (cancel on the left); any other number stacks.
    const double line = 0.5;
    if (m_buttons.size() == 2) {
        // half = 134.75. The left button spans 0 to 134.75, the divider 134.75 to 135.25, and the
        // right button 135.25 to 270.
        double half = (kCardWidth - line) / 2;
        m_lines[0]->setFrame({0, y, kCardWidth, line});
        m_lines[1]->setFrame({half, y + line, line, kButtonHeight});
        m_buttons[0]->setFrame({0, y + line, half, kButtonHeight});
        m_buttons[1]->setFrame({half + line, y + line, half, kButtonHeight});
        y += kButtonHeight + line;
    } else {
        for (std::size_t i = 0; i < m_buttons.size(); ++i) {
            m_lines[i]->setFrame({0, y, kCardWidth, line});
            m_buttons[i]->setFrame({0, y + line, kCardWidth, kButtonHeight});
            y += kButtonHeight + line;
        }
    }
    Rect b = bounds();
    // The card is as tall as the accumulated y and centred in the alert. For example, a 21-high
    // title, a 16-high message and two buttons give 20 + 21 + 4 + 16 + 20 + 44.5 = 125.5.
    m_card->setFrame({(b.width() - kCardWidth) / 2, (b.height() - y) / 2, kCardWidth, y});
}

void AlertView::show() {
    // A repeated show does nothing; m_visible also gates button presses and dismissal.
    if (m_visible) return;
    m_visible = true;
    auto self = std::static_pointer_cast<AlertView>(shared_from_this());
    // The alert is registered before the window lookup, so even with no key window it counts as
    // visible and stays alive until dismissed.
    shownAlerts().push_back(self);
    if (auto window = Application::shared().keyWindow()) {
        setFrame(window->bounds());
        window->addSubview(self);
    } else {
        foundation::log("alert: no key window to show \"" + m_title + "\" in");
    }
}

void AlertView::onButtonTapped(Object* sender) {
    if (auto view = dynamic_cast<View*>(sender)) pressButtonAtIndex(view->tag());
}

void AlertView::pressButtonAtIndex(int index) {
    if (!m_visible || index < 0 || index >= numberOfButtons()) return;
    // Keeps the alert alive through the callbacks and dismissal, since dismissal drops the list's
    // reference.
    auto protector = shared_from_this();
    if (auto d = delegate()) d->alertViewClickedButtonAtIndex(*this, index);
    if (onButton) onButton(index);
    // The delegate runs first, then onButton, then dismissal, so both callbacks still see the
    // alert as visible.
    dismissWithClickedButtonIndex(index, true);
}

bool AlertView::pressButtonWithTitle(const std::string& title) {
    auto it = std::find(m_buttonTitles.begin(), m_buttonTitles.end(), title);
    if (it == m_buttonTitles.end()) return false;
    pressButtonAtIndex(int(it - m_buttonTitles.begin()));
    return true;
}

void AlertView::dismissWithClickedButtonIndex(int, bool) {
    if (!m_visible) return;
    m_visible = false;
    auto protector = shared_from_this();
    removeFromSuperview();
    auto& alerts = shownAlerts();
    // After the erase, protector may be the last reference; it keeps the alert alive until this
    // method returns.
    alerts.erase(std::remove(alerts.begin(), alerts.end(), protector), alerts.end());
}

std::vector<std::shared_ptr<AlertView>> AlertView::visibleAlerts() {
    return shownAlerts();
}

void AlertView::dismissAll() {
    // Works on a copy because each dismissal erases from the shared list.
    auto alerts = shownAlerts();
    for (auto& a : alerts) a->dismissWithClickedButtonIndex(-1, false);
    shownAlerts().clear();
}

}  // namespace ui
