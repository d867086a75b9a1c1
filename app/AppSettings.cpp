/*
 * Fills the shared configuration with the game's own setting, then has each module declare its
 * settings and register its classes in one pass; analyticsAppKey reads the resulting value back
 * from that configuration.
 */
#include "app/AppSettings.h"

#include "data/DataSettings.h"
#include "foundation/Config.h"
#include "network/PuzzleServerProtocol.h"
#include "screens/AdSettings.h"
#include "screens/about/AboutUsScreen.h"
#include "screens/analysis/AnalysisClasses.h"
#include "screens/bigpic/ShowBigPicVC.h"
#include "screens/favourites/FavouritesClasses.h"
#include "screens/game/GameClasses.h"
#include "screens/home/HomeClasses.h"
#include "screens/personal/PersonHomeScreen.h"
#include "social/ShareView.h"
#include "social/SocialSettings.h"
#include "views/ViewClasses.h"

namespace AppSettings {

namespace {
// Built-in value of the analytics key setting, used when neither the environment nor the command
// line sets one.
constexpr const char* kBuiltinAnalyticsAppKey = "5fa70723f135a30f7c7c35d6";
}

void registerAppSettings() {
    auto& config = foundation::Config::shared();
    config.setEnvironmentPrefix("MAZZOLIN_");
    config.define(kAnalyticsAppKey, kBuiltinAnalyticsAppKey);
    PuzzleServerProtocol::registerProtocolSettings();
    registerDataSettings();
    registerAdSettings();
    registerViewClasses();
    HomeClasses::registerClasses();
    GameClasses::registerClasses();
    AnalysisClasses::registerClasses();
    BigPicClasses::registerClasses();
    FavouritesClasses::registerClasses();
    PersonalClasses::registerClasses();
    AboutClasses::registerClasses();
    SocialSettings::registerSocialSettings();
    SocialClasses::registerClasses();
}

// Looks the value up in the shared configuration on each call rather than keeping a copy.
std::string analyticsAppKey() { return foundation::Config::shared().get(kAnalyticsAppKey); }

}  // namespace AppSettings
