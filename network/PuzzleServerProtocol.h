#pragma once
// The puzzle server's protocol in one place: where it lives, the request paths and forms.
// Every address is a setting with a built-in value (foundation::Config, "MAZZOLIN_" prefix), so
// that tests and players can point the game at a server of their own.
#include <string>

namespace PuzzleServerProtocol {

// Setting names: MAZZOLIN_PUZZLE_BASE, MAZZOLIN_SHARE_BASE, MAZZOLIN_PICTURE_HOST.
inline constexpr const char* kPuzzleBaseSetting = "puzzleBase";
inline constexpr const char* kShareBaseSetting = "shareBase";
inline constexpr const char* kPictureHostSetting = "pictureHost";

inline constexpr const char* kBuiltinPuzzleBase = "http://127.0.0.1:3838/v1/quorbel/";
inline constexpr const char* kBuiltinShareBase = "http://127.0.0.1:3838/quorbel/puzzle/show/";
inline constexpr const char* kBuiltinPictureHost = "http://127.0.0.1";

// Puzzles per page, and the app number that closes share links and goes in the user record.
inline constexpr int kPageSize = 100;
inline constexpr int kAppNumber = 200;

// Declares the three settings with their built-in values. The app calls it at start-up; calling
// it again changes nothing.
void registerProtocolSettings();

// The server's base address, ending in "/v1/quorbel/".
std::string puzzleBase();
// The share page's base address, ending in "/quorbel/puzzle/show/".
std::string shareBase();
// Scheme and host of the picture host: no path, no trailing slash.
std::string pictureHost();
// The host name or address of the puzzle server (what the reachability monitor watches).
std::string puzzleServerHost();

// GET: the category list.
std::string categoryListUrl();
// GET: a page of a category's puzzles, pages counted from 0.
std::string puzzlePageUrl(const std::string& categoryId, int page, int limit = kPageSize);
// POST, multipart form: the user record.
std::string userSaveUrl();
// The share page of a puzzle: "<shareBase><id>/?app=200".
std::string sharePageUrl(const std::string& puzzleId, int app = kAppNumber);
// A picture's "image" path on the picture host; "" (no picture) for a path that is not a plain
// path on that host.
std::string pictureUrl(const std::string& imagePath);

}  // namespace PuzzleServerProtocol
