#pragma once
// Small URL helpers: checking that a string forms an absolute http(s) URL, taking it apart,
// and percent-encoding values that go into a path or a query.
#include <optional>
#include <string>
#include <string_view>

namespace net {

struct UrlParts {
    std::string scheme;  // lowercase
    std::string host;    // without brackets for IPv6 literals
    int port = 0;        // the explicit port, or the scheme's default
    std::string path;    // "/" when empty
    std::string query;   // without the "?"
};

// Nothing when the text is not an absolute http or https URL with a host.
std::optional<UrlParts> parseUrl(std::string_view url);

// An origin (scheme and host, no trailing slash) joined to a path that came from outside, or
// nothing when the joined text would not be a URL on that same origin: the path must be empty
// or start with a single "/", and hold no backslash, space or control character. A value such
// as "@evil.example/x.png", "//evil/x" or "http://evil/" can therefore never change the host.
std::optional<std::string> joinOriginAndPath(std::string_view origin, std::string_view path);

// Percent-encodes every byte outside the unreserved set (RFC 3986 section 2.3).
std::string percentEncode(std::string_view text);

}  // namespace net
