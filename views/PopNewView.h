#pragma once
// The toast: a short white text on a dark bubble that springs in, starts fading 2 or 3 s after
// the last message and is gone 0.5 s later. One toast serves the whole process: a new message
// replaces the shown one and restarts the countdown; toasts never queue. Callers go through
// PopManager::showMessage, which also puts the toast on screen.
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/RunLoop.h"
#include "ui/Font.h"
#include "ui/Label.h"
#include "ui/View.h"

class PopNewView : public ui::View {
public:
    // Vertical places: 80 points below the superview's top, 80 above its bottom, else centred.
    static constexpr std::int32_t kLocationTop = 2;
    static constexpr std::int32_t kLocationBottom = 3;
    static constexpr double kEdgeDistance = 80;
    static constexpr double kFontSize = 14;
    static constexpr double kSpringDuration = 0.5;
    static constexpr double kFadeDuration = 0.5;
    // Texts of two lines or more (20 points high and up) stay longer.
    static constexpr float kLongTextHeight = 20;
    static constexpr double kLongTextSeconds = 3.0;
    static constexpr double kShortTextSeconds = 2.0;

    static const std::shared_ptr<PopNewView>& sharedInstance();

    // Lays the toast out for the message in the superview's bounds (it does not add it there);
    // an empty message does nothing.
    void showWithMessage(const std::string& message, std::int32_t location, const std::shared_ptr<ui::View>& superview);
    // Takes the toast off the screen at once, without fading, and cancels its countdown.
    void dismissFromSuperView();
    // The width of the text laid out within the box, rounded up to a whole point.
    float getWidthWithText(const std::string& text, ui::Size size, const ui::Font& font) const;
    // How long a text of the measured height shows before it fades.
    static double showSecondsForHeight(float height);

    const std::string& message() const { return m_message; }
    void setMessage(std::string message) { m_message = std::move(message); }
    std::int32_t location() const { return m_location; }
    void setLocation(std::int32_t location) { m_location = location; }
    const std::shared_ptr<ui::Label>& messageLabel() const { return m_messageLabel; }
    void setMessageLabel(std::shared_ptr<ui::Label> label) { m_messageLabel = std::move(label); }
    const std::shared_ptr<ui::View>& bgView() const { return m_bgView; }
    void setBgView(std::shared_ptr<ui::View> view) { m_bgView = std::move(view); }
    const std::shared_ptr<foundation::Timer>& myTimer() const { return m_myTimer; }
    void setMyTimer(std::shared_ptr<foundation::Timer> timer) { m_myTimer = std::move(timer); }
    const std::shared_ptr<ui::View>& mySuperView() const { return m_mySuperView; }
    void setMySuperView(std::shared_ptr<ui::View> view) { m_mySuperView = std::move(view); }
    float trueHeight() const { return m_trueHeight; }
    void setTrueHeight(float height) { m_trueHeight = height; }
    bool isShow() const { return m_isShow; }
    void setIsShow(bool show) { m_isShow = show; }
    // True during the 0.5 s fade-out.
    bool isFading() const { return m_fading; }

    PopNewView();

private:
    void handleMessageWidth();
    void animationFade();
    void cancelFade();

    std::string m_message;
    std::int32_t m_location = 0;
    std::shared_ptr<ui::Label> m_messageLabel;
    std::shared_ptr<ui::View> m_bgView;
    std::shared_ptr<foundation::Timer> m_myTimer;
    std::shared_ptr<ui::View> m_mySuperView;
    float m_trueHeight = 0;
    bool m_isShow = false;
    bool m_fading = false;
    // Tells a fade's end whether it is still the current one.
    std::uint64_t m_fadeGeneration = 0;
    // The same for a spring's end, across a dismissal.
    std::uint64_t m_epoch = 0;
};
