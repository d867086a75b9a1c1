// The program: the game's settings, then the desktop host runs the application with AppDelegate.
#include <memory>

#include "app/AppDelegate.h"
#include "app/AppSettings.h"
#include "host/Host.h"

int main(int argc, char** argv) {
    AppSettings::registerAppSettings();
    const host::AppInfo info{"mazzolin", "Mazzolin", MZ_VERSION, MZ_RESOURCE_DIR};
    return host::runMain(argc, argv, info, [] { return std::make_shared<AppDelegate>(); });
}
