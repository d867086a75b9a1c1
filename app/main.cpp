// The program: the game's settings, then the desktop host runs the application with AppDelegate.
#include <memory>

#include "app/AppDelegate.h"
#include "app/AppSettings.h"
#include "screens/home/HomeScreen.h"
#include "ui/NavigationController.h"
#include "host/Host.h"
#include "views/CartoonFont.h"

int main(int argc, char** argv) {
    AppSettings::registerAppSettings();
    const host::AppInfo info{"mazzolin", "Mazzolin", MZ_VERSION, MZ_RESOURCE_DIR, {kCartoonFamily}};
    // What a launch is for, for its measurement: the home screen with its category tiles.
    const auto homeShown = [] {
        const auto delegate = AppDelegate::shared();
        const auto nav = delegate ? delegate->rootNav() : nullptr;
        const auto home = nav ? std::dynamic_pointer_cast<HomeScreen>(nav->topViewController()) : nullptr;
        return home && !home->categoryArray().empty();
    };
    return host::runMain(argc, argv, info, [] { return std::make_shared<AppDelegate>(); }, homeShown);
}
