/*
 * Shows one picture full-size and closes on a tap. setImageSrc must come before the view loads,
 * since viewDidLoad starts the download from the source held at that moment. goBack serves both
 * the layout's action and the tap.
 */
#include "screens/bigpic/ShowBigPicVC.h"

#include <mutex>

#include "network/AFGetData.h"
#include "ui/GestureRecognizer.h"

ShowBigPicVC::ShowBigPicVC(std::string nibName) : BaseViewController(std::move(nibName)) {
    BigPicClasses::registerClasses();
}

std::vector<ui::Outlet> ShowBigPicVC::outlets() {
    auto list = BaseViewController::outlets();
    list.push_back(ui::outlet("bigImageView", m_bigImageView));
    return list;
}

std::vector<ui::Action> ShowBigPicVC::actions() {
    auto list = BaseViewController::actions();
    list.push_back(ui::action("goBack", this, &ShowBigPicVC::goBack));
    return list;
}

void ShowBigPicVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    // A picture that arrives after the viewer has gone lands in an image view nobody shows.
    if (auto picture = bigImageView()) AFGetData::sharedInstance().initSDWebImage(m_imageSrc, picture, nullptr, nullptr);
    auto self = std::static_pointer_cast<ShowBigPicVC>(shared_from_this());
    // The tap covers the whole view, so a touch anywhere, the picture included, dismisses the
    // viewer.
    view()->addGestureRecognizer(ui::TapGestureRecognizer::create(ui::bind(self, &ShowBigPicVC::goBack, "goBack")));
}

void ShowBigPicVC::goBack(ui::Object*) { dismissViewControllerAnimated(true); }

namespace BigPicClasses {

void registerClasses() {
    static std::once_flag once;
    // call_once keeps the registration to a single run however many viewers are built, even from
    // several threads.
    std::call_once(once, [] {
        ui::NibRegistry::registerOwner("ShowBigPicVC", [] { return std::make_shared<ShowBigPicVC>("ShowBigPicVC"); });
    });
}

}  // namespace BigPicClasses
