#pragma once
// The front of the light-weight messages: the toast (PopNewView) and the wait spinner, a dark
// box with a large white activity indicator in the middle of the window, optionally over a
// full-screen mask that takes the touches. One instance for the process.
#include <cstdint>
#include <memory>
#include <string>

#include "ui/ActivityIndicator.h"
#include "ui/View.h"

class PopManager {
public:
    static constexpr double kFadeDuration = 0.2;
    static constexpr double kBoxSide = 80;
    static constexpr double kMaskSide = 1024;
    static constexpr double kBoxAlpha = 0.5;
    static constexpr double kMaskAlpha = 0.3;

    static PopManager& sharedInstance();
    PopManager(const PopManager&) = delete;
    PopManager& operator=(const PopManager&) = delete;

    // Shows the message in a toast in the superview, replacing any toast shown; an empty
    // message does nothing.
    void showMessage(const std::string& message, std::int32_t location, const std::shared_ptr<ui::View>& superview);
    // Shows the spinner over the window, with the mask when asked. Showing it while it shows
    // only brings it to the front: one hide ends any number of shows.
    void showWaitViewNeedMaskView(bool needMaskView);
    // Fades the spinner out; nothing when it is not shown.
    void hideWaitView();
    // Takes the toast away at once.
    void dismissFromSuperView();

    bool isShow() const { return m_isShow; }
    void setIsShow(bool show) { m_isShow = show; }
    const std::shared_ptr<ui::View>& maskView() const { return m_maskView; }
    void setMaskView(std::shared_ptr<ui::View> view) { m_maskView = std::move(view); }
    const std::shared_ptr<ui::View>& waitView() const { return m_waitView; }
    void setWaitView(std::shared_ptr<ui::View> view) { m_waitView = std::move(view); }
    const std::shared_ptr<ui::ActivityIndicator>& myAct() const { return m_myAct; }
    void setMyAct(std::shared_ptr<ui::ActivityIndicator> indicator) { m_myAct = std::move(indicator); }

private:
    PopManager();

    bool m_isShow = false;
    // A show since the last hide asked for the mask.
    bool m_maskWanted = false;
    std::shared_ptr<ui::View> m_maskView;
    std::shared_ptr<ui::View> m_waitView;
    std::shared_ptr<ui::ActivityIndicator> m_myAct;
};
