#pragma once
// The advertising account's settings: the app key shared by the banner and the interstitial,
// and one placement id for each. Overridable like every setting (MAZZOLIN_AD_APP_KEY, ...).
#include <string>

// Declares the three settings with their built-in values. The app calls it at start-up, tests
// before they make a screen; calling it again changes nothing.
void registerAdSettings();

std::string adAppKey();                 // 10 decimal digits
std::string bannerPlacementId();        // 16 decimal digits
std::string interstitialPlacementId();  // 16 decimal digits
