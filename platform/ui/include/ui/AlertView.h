#pragma once
// The system alert: a title, a message, a cancel button (index 0) and other buttons (1, 2, ...),
// shown in the middle of the key window over a dimmed backdrop that takes every touch. A shown
// alert is kept alive by the window until a button closes it; the delegate is held weakly.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/Button.h"
#include "ui/Label.h"

namespace ui {

class AlertView;

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(AlertView& alert, int buttonIndex) {}
};

class AlertView : public View {
public:
    // cancelButtonTitle may be empty (no cancel button; the other buttons start at index 0).
    static std::shared_ptr<AlertView> create(std::string title, std::string message,
                                             std::weak_ptr<AlertViewDelegate> delegate,
                                             std::string cancelButtonTitle,
                                             std::vector<std::string> otherButtonTitles = {});
    AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
              std::string cancelButtonTitle, std::vector<std::string> otherButtonTitles);

    const std::string& title() const { return m_title; }
    const std::string& message() const { return m_message; }
    int numberOfButtons() const { return static_cast<int>(m_buttonTitles.size()); }
    std::string buttonTitleAtIndex(int index) const;
    int cancelButtonIndex() const { return m_cancelIndex; }
    std::shared_ptr<AlertViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<AlertViewDelegate> delegate) { m_delegate = std::move(delegate); }
    // Called after the delegate, with the button index.
    std::function<void(int)> onButton;

    // Shows it over the key window (on the next turn of the loop it is on screen at once).
    void show();
    bool isVisible() const { return m_visible; }
    // Presses a button as a tap would: the delegate hears the index, then the alert closes.
    void pressButtonAtIndex(int index);
    // By title; false when no button has it.
    bool pressButtonWithTitle(const std::string& title);
    void dismissWithClickedButtonIndex(int index, bool animated);

    // The alerts on screen, oldest first (tests find them here).
    static std::vector<std::shared_ptr<AlertView>> visibleAlerts();
    static void dismissAll();

    const std::shared_ptr<View>& card() const { return m_card; }
    void layoutSubviews() override;

private:
    void build();
    void onButtonTapped(Object* sender);

    std::string m_title;
    std::string m_message;
    std::weak_ptr<AlertViewDelegate> m_delegate;
    std::vector<std::string> m_buttonTitles;
    int m_cancelIndex = -1;
    bool m_visible = false;
    std::shared_ptr<View> m_card;
    std::shared_ptr<Label> m_titleLabel;
    std::shared_ptr<Label> m_messageLabel;
    std::vector<std::shared_ptr<Button>> m_buttons;
    std::vector<std::shared_ptr<View>> m_lines;
};

}  // namespace ui
