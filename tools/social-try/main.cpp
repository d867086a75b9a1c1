// A try-out of the social operations that no screen of the game calls (the QQ and Weibo logins,
// the text message), and of the share without playing to a puzzle first: the game runs as usual,
// in a window or headless, and one operation starts a second after launch. The companion apps
// answer through their sheets in the window; the logins ask the puzzle server (or the address in
// MAZZOLIN_SINA_API_BASE) for the player's profile.
//
//   mazzolin-social-try share|qq-login|weibo-login|text-message [game options]
#include <algorithm>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "Src/Tool/MHandle.h"
#include "app/AppDelegate.h"
#include "app/AppSettings.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "host/Host.h"
#include "views/CartoonFont.h"
#include "network/PuzzleServerProtocol.h"
#include "puzzleserver/PuzzleServer.h"
#include "social/SocialManager.h"

namespace {

void reportLogin(bool success, const std::shared_ptr<PlatformUserMoidel>& user, const std::string& error) {
    // What the profile holds came from the network: its control characters print escaped.
    using puzzleserver::printable;
    if (!success) return foundation::log("login: failed, " + printable(error));
    foundation::log("login: " + printable(user->platform) + " user " + printable(user->userId) + " \"" +
                    printable(user->nickname) + "\" gender \"" + printable(user->gender) + "\" avatar " +
                    printable(user->avatar));
}

void start(const std::string& what) {
    if (what == "share") {
        ShareInfoObj info;
        info.shareTitle = "Mazzolin";
        info.shareContent = "什么东西越洗越脏？";
        info.shareUrl = PuzzleServerProtocol::sharePageUrl("1001");
        info.shareLocalImage = ui::Image::named("logo.png");
        MHandle::sharedInstance().initShareViewWithShareInfoObj(info, nullptr, [](bool success) {
            foundation::log(std::string("share: ") + (success ? "succeeded" : "failed"));
        });
    } else if (what == "qq-login") {
        SocialManager::sharedInstance().loginWithIndex(1, reportLogin);
    } else if (what == "weibo-login") {
        SocialManager::sharedInstance().loginWithIndex(2, reportLogin);
    } else if (what == "text-message") {
        SocialManager::sharedInstance().showMessageView("13800138000", "", "这道题你会吗？什么东西越洗越脏？");
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> operations = {"share", "qq-login", "weibo-login", "text-message"};
    if (argc < 2 || std::find(operations.begin(), operations.end(), argv[1]) == operations.end()) {
        std::cerr << "usage: " << argv[0] << " share|qq-login|weibo-login|text-message [game options]\n";
        return 2;
    }
    const std::string what = argv[1];
    argv[1] = argv[0];
    AppSettings::registerAppSettings();
    const host::AppInfo info{"mazzolin", "Mazzolin", MZ_VERSION, MZ_RESOURCE_DIR, {kCartoonFamily}};
    return host::runMain(argc - 1, argv + 1, info, [what] {
        foundation::RunLoop::main().after(1.0, [what] { start(what); });
        return std::make_shared<AppDelegate>();
    });
}
