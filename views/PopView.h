#pragma once
// The notice: a 100 x 100 dark square with an icon and a short text (layout file "PopView").
// It starts counting down when it is made, fades after 1 s and takes itself off the screen;
// each notice lives on its own timer, so notices made within a second overlap.
#include <memory>
#include <string>

#include "foundation/RunLoop.h"
#include "ui/Animation.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/LayoutLoader.h"
#include "ui/View.h"

class PopView : public ui::View, public ui::NibOwner {
public:
    static constexpr const char* kNibName = "PopView";
    static constexpr double kShowSeconds = 1.0;
    static constexpr double kFadeDuration = 0.2;
    static constexpr double kSide = 100;

    // A notice over the frame showing the text and the bundle image, already counting down;
    // the caller adds it to a view.
    static std::shared_ptr<PopView> create(const ui::Rect& frame, const std::string& msg, const std::string& image);
    // The same at its own size, in the middle of the main screen.
    static std::shared_ptr<PopView> createCentred(const std::string& msg, const std::string& image);
    // Without its layout: what create() and the layout registry start from.
    explicit PopView(const ui::Rect& frame = {});
    // How notices and the toast leave: the view fades out while growing to 1.3 times its size.
    static void fadeOutGrowing(ui::View& view, double duration, ui::AnimationCompletion completion);

    const std::shared_ptr<ui::View>& customView() const { return m_customView; }
    void setCustomView(std::shared_ptr<ui::View> view) { m_customView = std::move(view); }
    std::shared_ptr<ui::ImageView> tipImageView() const { return m_tipImageView.lock(); }
    void setTipImageView(std::weak_ptr<ui::ImageView> view) { m_tipImageView = std::move(view); }
    std::shared_ptr<ui::Label> tipLabel() const { return m_tipLabel.lock(); }
    void setTipLabel(std::weak_ptr<ui::Label> label) { m_tipLabel = std::move(label); }
    const std::string& msg() const { return m_msg; }
    void setMsg(std::string msg) { m_msg = std::move(msg); }
    const std::string& imageName() const { return m_imageName; }
    void setImageName(std::string name) { m_imageName = std::move(name); }
    const std::shared_ptr<foundation::Timer>& myTimer() const { return m_myTimer; }
    void setMyTimer(std::shared_ptr<foundation::Timer> timer) { m_myTimer = std::move(timer); }

    // NibOwner.
    std::vector<ui::Outlet> outlets() override;
    std::weak_ptr<void> nibOwnerReference() override { return weak_from_this(); }
    std::string nibOwnerName() const override { return "PopView"; }

private:
    void setUp();
    void animationFade();

    std::shared_ptr<ui::View> m_customView;
    std::weak_ptr<ui::ImageView> m_tipImageView;
    std::weak_ptr<ui::Label> m_tipLabel;
    std::string m_msg;
    std::string m_imageName;
    std::shared_ptr<foundation::Timer> m_myTimer;
};
