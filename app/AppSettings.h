#pragma once
// The game's settings: built-in values that the environment (MAZZOLIN_...) and the command line
// can override. One call declares them all, the other modules' included.
#include <string>

namespace AppSettings {

// Setting names.
inline constexpr const char* kAnalyticsAppKey = "analyticsAppKey";

// Declares every setting of the game with its built-in value and the "MAZZOLIN_" environment
// prefix, and registers the classes that layout files name. The program calls it first thing,
// tests before they launch; calling it again changes nothing.
void registerAppSettings();

// The usage-analytics client's app key: 24 lowercase hexadecimal digits.
std::string analyticsAppKey();

}  // namespace AppSettings
