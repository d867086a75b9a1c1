/*
 * Shows notices to the player: a toast placed at the top of the root navigation view through the
 * shared pop manager, and an alert built and shown in one step.
 */
#include "social/SocialNotice.h"

#include "context/AppContext.h"
#include "ui/AlertView.h"
#include "views/PopManager.h"
#include "views/PopNewView.h"

namespace SocialNotice {

void showToast(const std::string& message) {
    auto context = appContext();
    auto rootNav = context ? context->rootNav() : nullptr;
    // With no app context or no root navigation controller the toast is dropped silently; nothing
    // queues it to show later.
    if (rootNav) PopManager::sharedInstance().showMessage(message, PopNewView::kLocationTop, rootNav->view());
}

void showAlert(const std::string& title, const std::string& message, const std::string& cancelButtonTitle) {
    ui::AlertView::create(title, message, {}, cancelButtonTitle)->show();
}

}  // namespace SocialNotice
