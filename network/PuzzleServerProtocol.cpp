/*
 * Builds every puzzle-server address from three settings that are read again on each call, so a
 * changed setting applies to the next address built. registerProtocolSettings must have run for
 * each setting to hold its built-in value. Ids are percent-encoded before they are joined, and
 * picture paths go through an origin-and-path join.
 */
#include "network/PuzzleServerProtocol.h"

#include "foundation/Config.h"
#include "net/Url.h"

namespace PuzzleServerProtocol {

void registerProtocolSettings() {
    auto& config = foundation::Config::shared();
    config.define(kPuzzleBaseSetting, kBuiltinPuzzleBase);
    config.define(kShareBaseSetting, kBuiltinShareBase);
    config.define(kPictureHostSetting, kBuiltinPictureHost);
}

std::string puzzleBase() { return foundation::Config::shared().get(kPuzzleBaseSetting); }

std::string shareBase() { return foundation::Config::shared().get(kShareBaseSetting); }

std::string pictureHost() { return foundation::Config::shared().get(kPictureHostSetting); }

// An address that does not parse gives an empty host rather than failing.
std::string puzzleServerHost() {
    auto parts = net::parseUrl(puzzleBase());
    return parts ? parts->host : std::string();
}

std::string categoryListUrl() { return puzzleBase() + "category/list"; }

// Ids come from the server's answers: encoded, they can only ever be one query value or one
// path segment.
std::string puzzlePageUrl(const std::string& categoryId, int page, int limit) {
    // With categoryId "42", page 0 and the default limit, the result is puzzleBase() +
    // "puzzle/list/?categoryid=42&page=0&limit=100".
    return puzzleBase() + "puzzle/list/?categoryid=" + net::percentEncode(categoryId) + "&page=" + std::to_string(page) +
           "&limit=" + std::to_string(limit);
}

std::string userSaveUrl() { return puzzleBase() + "user/save/?"; }

std::string sharePageUrl(const std::string& puzzleId, int app) {
    return shareBase() + net::percentEncode(puzzleId) + "/?app=" + std::to_string(app);
}

std::string pictureUrl(const std::string& imagePath) {
    // When the join gives nothing, the empty string stands for "no picture".
    return net::joinOriginAndPath(pictureHost(), imagePath).value_or(std::string());
}

}  // namespace PuzzleServerProtocol
