/*
 * Parses and builds http(s) URLs with libcurl's URL API. parseUrl splits a URL into scheme, host,
 * port, path and query, and joinOriginAndPath appends a path to an origin only if the result
 * parses back to the same scheme, host and port. percentEncode escapes every byte outside the
 * unreserved set.
 */
#include "net/Url.h"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>

namespace net {

namespace {

struct UrlHandleDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};

std::string part(CURLU* handle, CURLUPart which, unsigned flags = 0) {
    char* text = nullptr;
    // Any curl error or null result gives an empty string, so a missing part and an empty part
    // look the same to callers.
    if (curl_url_get(handle, which, &text, flags) != CURLUE_OK || !text) return {};
    std::string out(text);
    curl_free(text);
    return out;
}

}  // namespace

std::optional<UrlParts> parseUrl(std::string_view url) {
    // curl's parser is the one the transfers use, so what passes here is what curl fetches.
    std::unique_ptr<CURLU, UrlHandleDeleter> handle(curl_url());
    if (!handle) return std::nullopt;
    const std::string text(url);
    // Embedded NULs are rejected because c_str() would cut the URL off at the first one.
    if (text.empty() || text.find('\0') != std::string::npos) return std::nullopt;
    if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return std::nullopt;
    UrlParts parts;
    parts.scheme = part(handle.get(), CURLUPART_SCHEME);
    if (parts.scheme != "http" && parts.scheme != "https") return std::nullopt;
    parts.host = part(handle.get(), CURLUPART_HOST);
    if (parts.host.empty()) return std::nullopt;
    // Brackets around an IPv6 host are stripped; for example, [::1] becomes ::1. The size check
    // leaves a bare "[]" as it is.
    if (parts.host.size() > 2 && parts.host.front() == '[' && parts.host.back() == ']')
        parts.host = parts.host.substr(1, parts.host.size() - 2);
    // CURLU_DEFAULT_PORT fills in the scheme's port when none is written, for example 443 for
    // https. If the part cannot be read, atoi gives 0 for the empty string.
    parts.port = std::atoi(part(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT).c_str());
    parts.path = part(handle.get(), CURLUPART_PATH);
    if (parts.path.empty()) parts.path = "/";
    parts.query = part(handle.get(), CURLUPART_QUERY);
    return parts;
}

std::optional<std::string> joinOriginAndPath(std::string_view origin, std::string_view path) {
    std::string joined(origin);
    if (path.empty()) return joined;
    // Only an absolute path is accepted; a leading "//" or "/\" is refused, as it could be read as
    // the start of a new host.
    if (path.front() != '/' || (path.size() > 1 && (path[1] == '/' || path[1] == '\\'))) return std::nullopt;
    // Any control character, space, DEL or backslash anywhere in the path rejects it.
    for (unsigned char c : path)
        if (c <= 0x20 || c == 0x7F || c == '\\') return std::nullopt;
    joined.append(path);
    // Whatever the rules above missed, the parser that fetches it has the last word.
    const auto base = parseUrl(origin);
    const auto parts = parseUrl(joined);
    // Any mismatch with the origin means the appended path changed where the URL points.
    if (!base || !parts || parts->scheme != base->scheme || parts->host != base->host || parts->port != base->port)
        return std::nullopt;
    return joined;
}

std::string percentEncode(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // Uses upper-case hex; for example, a space (0x20) becomes %20 and byte 0xC3 becomes
            // %C3.
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

}  // namespace net
