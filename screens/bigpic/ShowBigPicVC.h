#pragma once
// The picture viewer: a puzzle's picture large, over everything, on phone and tablet alike.
// Presented modally by the router, without top bar or banner; a tap anywhere closes it.
#include <memory>
#include <string>

#include "screens/BaseViewController.h"
#include "ui/ImageView.h"

class ShowBigPicVC : public BaseViewController {
public:
    explicit ShowBigPicVC(std::string nibName = "ShowBigPicVC");

    void viewDidLoad() override;
    // Dismisses the viewer, animated.
    void goBack(ui::Object* sender);

    const std::string& imageSrc() const { return m_imageSrc; }
    void setImageSrc(std::string imageSrc) { m_imageSrc = std::move(imageSrc); }
    std::shared_ptr<ui::ImageView> bigImageView() const { return m_bigImageView.lock(); }

    std::vector<ui::Outlet> outlets() override;
    std::vector<ui::Action> actions() override;

private:
    std::string m_imageSrc;
    std::weak_ptr<ui::ImageView> m_bigImageView;
};

namespace BigPicClasses {
// Registers the viewer as the owner of its layout file. Runs once.
void registerClasses();
}  // namespace BigPicClasses
