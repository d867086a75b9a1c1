/*
 * Declares the three advertising settings with built-in values in the shared config and reads them
 * back by name. Each getter declares them again first, so a read made before start-up still finds
 * a value.
 */
#include "screens/AdSettings.h"

#include "foundation/Config.h"

namespace {
constexpr const char* kAppKey = "adAppKey";
constexpr const char* kBannerPlacement = "adBannerPlacementId";
constexpr const char* kInterstitialPlacement = "adInterstitialPlacementId";

std::string setting(const char* name) {
    // Read before start-up declared them (a test making a screen), they still have their values.
    registerAdSettings();
    return foundation::Config::shared().get(name);
}
}  // namespace

void registerAdSettings() {
    auto& config = foundation::Config::shared();
    config.define(kAppKey, "1104782356");
    config.define(kBannerPlacement, "5030716190343217");
    config.define(kInterstitialPlacement, "8070418140845263");
}

std::string adAppKey() { return setting(kAppKey); }
std::string bannerPlacementId() { return setting(kBannerPlacement); }
std::string interstitialPlacementId() { return setting(kInterstitialPlacement); }
