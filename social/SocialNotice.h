#pragma once
// What the social layer shows the player itself: a toast near the top of the root navigation
// controller's view, and the system alert with a single button.
#include <string>

namespace SocialNotice {

void showToast(const std::string& message);
void showAlert(const std::string& title, const std::string& message, const std::string& cancelButtonTitle);

}  // namespace SocialNotice
