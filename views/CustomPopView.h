#pragma once
// The game's modal dialog: a dimmed full-screen backdrop holding a card with a title, a message,
// a tips line and one, two or three buttons (left 0, middle 1, right 2). The layout comes from
// the layout file "CustomPopView"; the dialog zooms in when shown, tells its delegate which
// button was pressed, then zooms out and takes the backdrop away.
//
// One dialog serves one showing. The backdrop, not the dialog object, goes on screen, and the
// dialog keeps only weak references to its parts, so the caller keeps the dialog in a field of
// its own until a button closes it. Buttons reach neither a dialog nor a delegate that is gone.
#include <memory>
#include <optional>
#include <string>

#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/LayoutLoader.h"
#include "ui/View.h"

class CustomPopView;

class KpAlertViewDelegate {
public:
    virtual ~KpAlertViewDelegate() = default;
    virtual void popView(CustomPopView& popView, int clickedButtonAtIndex) = 0;
};

class CustomPopView : public ui::View, public ui::NibOwner {
public:
    static constexpr const char* kNibName = "CustomPopView";
    static constexpr double kAnimationDuration = 0.25;
    static constexpr double kZoomScale = 1.3;

    // Makes the dialog over the frame (callers pass the main screen's bounds) and loads its
    // layout; the backdrop covers the frame.
    static std::shared_ptr<CustomPopView> create(const ui::Rect& frame);
    // Without its layout: what create() and the layout registry start from.
    explicit CustomPopView(const ui::Rect& frame = {});

    // Shows the dialog in the host view on a later turn of the main loop; returns at once, so
    // the caller can finish its own work (set the dialog's tag...) before anything is seen.
    // A missing tips text leaves the tips line empty; a missing left or right title hides that
    // button. The delegate is held weakly.
    void showPopViewInView(const std::shared_ptr<ui::View>& host, const std::string& title,
                           const std::string& message, const std::optional<std::string>& tips,
                           const std::string& middleButtonTitle, const std::optional<std::string>& leftButtonTitle,
                           const std::optional<std::string>& rightBtnTitle,
                           std::weak_ptr<KpAlertViewDelegate> delegate, bool animated);

    // The action of the three buttons: the delegate hears the sender's tag, then the dialog closes.
    void buttonPressed(ui::Object* sender);

    std::shared_ptr<KpAlertViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<KpAlertViewDelegate> delegate) { m_delegate = std::move(delegate); }
    std::shared_ptr<ui::View> customView() const { return m_customView.lock(); }
    void setCustomView(std::weak_ptr<ui::View> view) { m_customView = std::move(view); }
    std::shared_ptr<ui::View> popUpView() const { return m_popUpView.lock(); }
    void setPopUpView(std::weak_ptr<ui::View> view) { m_popUpView = std::move(view); }
    std::shared_ptr<ui::Label> titleLabel() const { return m_titleLabel.lock(); }
    void setTitleLabel(std::weak_ptr<ui::Label> label) { m_titleLabel = std::move(label); }
    std::shared_ptr<ui::Label> contentLabel() const { return m_contentLabel.lock(); }
    void setContentLabel(std::weak_ptr<ui::Label> label) { m_contentLabel = std::move(label); }
    std::shared_ptr<ui::Label> tipsLabel() const { return m_tipsLabel.lock(); }
    void setTipsLabel(std::weak_ptr<ui::Label> label) { m_tipsLabel = std::move(label); }
    std::shared_ptr<ui::View> labelBgView() const { return m_labelBgView.lock(); }
    void setLabelBgView(std::weak_ptr<ui::View> view) { m_labelBgView = std::move(view); }
    std::shared_ptr<ui::Button> middleBtn() const { return m_middleBtn.lock(); }
    void setMiddleBtn(std::weak_ptr<ui::Button> button) { m_middleBtn = std::move(button); }
    std::shared_ptr<ui::Button> leftBtn() const { return m_leftBtn.lock(); }
    void setLeftBtn(std::weak_ptr<ui::Button> button) { m_leftBtn = std::move(button); }
    std::shared_ptr<ui::Button> rightBtn() const { return m_rightBtn.lock(); }
    void setRightBtn(std::weak_ptr<ui::Button> button) { m_rightBtn = std::move(button); }

    // NibOwner.
    std::vector<ui::Outlet> outlets() override;
    std::vector<ui::Action> actions() override;
    std::weak_ptr<void> nibOwnerReference() override { return weak_from_this(); }
    std::string nibOwnerName() const override { return "CustomPopView"; }

private:
    struct ShowRequest {
        std::string title;
        std::string message;
        std::optional<std::string> tips;
        std::string middleTitle;
        std::optional<std::string> leftTitle;
        std::optional<std::string> rightTitle;
        std::weak_ptr<KpAlertViewDelegate> delegate;
        bool animated = true;
    };

    void setUp();
    void show(const std::shared_ptr<ui::View>& host, const ShowRequest& request);
    void showAnimate();
    void removeAnimate();

    std::weak_ptr<KpAlertViewDelegate> m_delegate;
    std::weak_ptr<ui::View> m_customView;
    std::weak_ptr<ui::View> m_popUpView;
    std::weak_ptr<ui::Label> m_titleLabel;
    std::weak_ptr<ui::Label> m_contentLabel;
    std::weak_ptr<ui::Label> m_tipsLabel;
    std::weak_ptr<ui::View> m_labelBgView;
    std::weak_ptr<ui::Button> m_middleBtn;
    std::weak_ptr<ui::Button> m_leftBtn;
    std::weak_ptr<ui::Button> m_rightBtn;
};

// The dialog's backdrop: it takes every touch that lands on it, so nothing behind the dialog
// can be touched while it shows. Registered for layout files as "DialogBackdrop".
class DialogBackdrop : public ui::View {
public:
    using ui::View::View;
    void touchesBegan(ui::Touch& touch) override {}
    void touchesMoved(ui::Touch& touch) override {}
    void touchesEnded(ui::Touch& touch) override {}
    void touchesCancelled(ui::Touch& touch) override {}
};

// The card's row of buttons: the buttons that show sit side by side, centred in the row, at the
// spacing the layout file gives between its first two, so one or two buttons never hang off to
// one side. Registered for layout files as "DialogButtonRow".
class DialogButtonRow : public ui::View {
public:
    using ui::View::View;
    void awakeFromNib() override;
    void layoutSubviews() override;

private:
    double m_spacing = 0;
};
