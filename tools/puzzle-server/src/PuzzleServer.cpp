/*
 * Serves the puzzle data over cpp-httplib on one or two listeners, each a HeadCappedServer that
 * refuses oversized request heads before the library reads them. Every request passes the
 * pre-routing hook, which logs it, and then reaches a handler on Impl. Each handler first calls
 * applyFault, which counts the request and either answers with the endpoint's fault or leaves the
 * normal answer to be built from the data. Data, faults, logs, counters and the stopping flag live
 * in Impl under one mutex, and one condition variable wakes both held handlers and the waits that
 * tests call. start() must run before anything is served; stop(), also run by the destructor,
 * wakes held handlers before it joins the listener threads.
 */
#include "puzzleserver/PuzzleServer.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string_view>

namespace puzzleserver {

namespace {

using json = nlohmann::json;

// Header names compare case-insensitively, byte by byte. Strings of different length never match.
bool sameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The whole string must be the number. An empty string, a leading '+' or space, trailing text, or
// a value outside int64 gives nothing. So "12a" and "" are refused, while "-3" and "007" give -3
// and 7.
std::optional<std::int64_t> parseInteger(const std::string& text) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

// On a missing file or a parse error, *error (when given) gets the path and the reason, and
// nothing is returned.
std::optional<json> readJsonFile(const std::filesystem::path& file, std::string* error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read " + file.string();
        return std::nullopt;
    }
    try {
        return json::parse(in);
    } catch (const std::exception& e) {
        if (error) *error = file.string() + ": " + e.what();
        return std::nullopt;
    }
}

// The suffix is compared with the path lowercased, so "/images/a.PNG" gets image/png. Any other
// suffix is sent as octet-stream.
std::string contentTypeFor(const std::string& path) {
    auto ends = [&](const char* suffix) {
        const std::string s(suffix);
        return path.size() >= s.size() && std::equal(s.rbegin(), s.rend(), path.rbegin(), [](char a, char b) {
                   return a == std::tolower(static_cast<unsigned char>(b));
               });
    };
    if (ends(".png")) return "image/png";
    if (ends(".jpg") || ends(".jpeg")) return "image/jpeg";
    if (ends(".gif")) return "image/gif";
    return "application/octet-stream";
}

// "/images/puzzle/7.png" -> "images/puzzle/7.png" when every segment is a plain name.
std::optional<std::filesystem::path> safeRelativePath(const std::string& path) {
    if (path.empty() || path.front() != '/') return std::nullopt;
    std::filesystem::path out;
    std::size_t start = 1;
    // Each segment between slashes must be non-empty, must not be "." or "..", and may hold only
    // letters, digits, '.', '_' or '-'. So "/images//a.png", "/images/" (its last segment is
    // empty) and "/a/../b" are refused. Percent-encoded names are refused too, because '%' is not
    // allowed.
    while (start <= path.size()) {
        const auto end = path.find('/', start);
        const std::string segment = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (segment.empty() || segment == "." || segment == "..") return std::nullopt;
        for (unsigned char c : segment)
            if (!(std::isalnum(c) || c == '.' || c == '_' || c == '-')) return std::nullopt;
        out /= segment;
        // The last segment has no slash after it, so the loop ends here instead of starting past
        // the end.
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

// The request line as logged: a token in the query (the Weibo profile request carries one) is
// a secret and shows as "***".
std::string withoutTokens(const std::string& target) {
    // The regex is built once. Only the value up to the next '&' is masked, e.g.
    // "?uid=5&access_token=abc&x=1" logs as "?uid=5&access_token=***&x=1".
    static const std::regex token(R"(([?&]access_token=)[^&]*)");
    return std::regex_replace(target, token, "$1***");
}

// Local time to the second, for record log lines and request log lines. localtime_r is used
// because handlers run on several threads at once.
std::string timestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

// The oversized answers are one JSON object of `size` bytes: {"records":[],"pad":"..."}.
constexpr std::string_view kPaddedHead = R"({"records":[],"pad":")";
constexpr std::string_view kPaddedTail = R"("})";

// The frame is 23 bytes (a 21-byte head and a 2-byte tail). A size of 100 gives 77 padding bytes,
// so the object is exactly 100 bytes. Any size up to 23 gives no padding, so the object is 23
// bytes, larger than asked.
std::size_t paddingFor(std::size_t size) {
    const std::size_t frame = kPaddedHead.size() + kPaddedTail.size();
    return size > frame ? size - frame : 0;
}

// A gzip stream of such an object, padded with "0".
std::string gzipBomb(std::size_t size) {
    z_stream z{};
    // windowBits 15+16 makes zlib write a gzip header and trailer instead of a zlib wrapper. If
    // setup fails, the body is empty.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    std::string out;
    std::string chunk(1 << 16, '\0');
    // Deflates one input span and drains it in 64 KiB output blocks. A block that comes back not
    // full means all input is taken, and after Z_FINISH it means the stream is complete.
    auto feed = [&](const char* data, std::size_t length, int flush) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        z.avail_in = static_cast<uInt>(length);
        do {
            z.next_out = reinterpret_cast<Bytef*>(chunk.data());
            z.avail_out = static_cast<uInt>(chunk.size());
            deflate(&z, flush);
            out.append(chunk.data(), chunk.size() - z.avail_out);
        } while (z.avail_out == 0);
    };
    // The padding goes in as 1 MiB runs of '0', so a huge inflated size never needs that much
    // memory at once. Such uniform input compresses to a tiny fraction of its size.
    const std::string zeros(1 << 20, '0');
    feed(kPaddedHead.data(), kPaddedHead.size(), Z_NO_FLUSH);
    const std::size_t padding = paddingFor(size);
    for (std::size_t sent = 0; sent < padding;) {
        const std::size_t n = std::min(zeros.size(), padding - sent);
        feed(zeros.data(), n, Z_NO_FLUSH);
        sent += n;
    }
    feed(kPaddedTail.data(), kPaddedTail.size(), Z_FINISH);
    deflateEnd(&z);
    return out;
}

// Waits up to about two seconds, in 1 ms steps, for the listener thread to report that it runs. It
// returns either way; the caller cannot tell a timeout from success.
void waitUntilListening(const httplib::Server& svr) {
    for (int i = 0; i < 2000 && !svr.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A connection's socket as the library's request handling reads and writes it.
class ConnectionStream : public httplib::Stream {
public:
    ConnectionStream(socket_t sock, int readTimeoutMs, int writeTimeoutMs)
        : m_sock(sock), m_readTimeoutMs(readTimeoutMs), m_writeTimeoutMs(writeTimeoutMs) {}

    bool is_readable() const override { return wait(POLLIN, m_readTimeoutMs); }
    bool is_writable() const override { return wait(POLLOUT, m_writeTimeoutMs); }
    // Returns -1 when nothing is readable within the read time-out, otherwise what recv gives,
    // retried when a signal interrupts it. A result of 0 means the peer closed.
    ssize_t read(char* ptr, size_t size) override {
        if (!is_readable()) return -1;
        ssize_t n;
        do n = ::recv(m_sock, ptr, size, 0);
        while (n < 0 && errno == EINTR);
        return n;
    }
    // MSG_NOSIGNAL turns a write to a peer that has closed into an error return, instead of a
    // SIGPIPE that would end the process.
    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) return -1;
        ssize_t n;
        do n = ::send(m_sock, ptr, size, MSG_NOSIGNAL);
        while (n < 0 && errno == EINTR);
        return n;
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override { address(::getpeername, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { address(::getsockname, ip, port); }
    socket_t socket() const override { return m_sock; }

private:
    bool wait(short events, int timeoutMs) const {
        pollfd pfd{m_sock, events, 0};
        int n;
        do n = ::poll(&pfd, 1, timeoutMs);
        while (n < 0 && errno == EINTR);
        return n > 0;
    }
    // If the lookup fails, ip and port stay as the caller had them. A family that is neither IPv4
    // nor IPv6 leaves port alone and sets ip empty.
    void address(int (*get)(int, sockaddr*, socklen_t*), std::string& ip, int& port) const {
        sockaddr_storage addr{};
        socklen_t length = sizeof addr;
        if (get(m_sock, reinterpret_cast<sockaddr*>(&addr), &length) != 0) return;
        char text[INET6_ADDRSTRLEN] = {};
        if (addr.ss_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
            ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
            port = ntohs(in->sin_port);
        } else if (addr.ss_family == AF_INET6) {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&addr);
            ::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
            port = ntohs(in6->sin6_port);
        }
        ip = text;
    }

    socket_t m_sock;
    int m_readTimeoutMs;
    int m_writeTimeoutMs;
};

// The library reads a request's head whole, however long, before any handler sees it: forty
// 8 MB heads held a quarter of a gigabyte. This listener looks at the head in the socket first
// and answers 431 to one past the cap without reading it; a head within the cap goes to the
// library's request handling as before (one request per connection).
class HeadCappedServer : public httplib::Server {
public:
    explicit HeadCappedServer(std::size_t maxHeadBytes) : m_maxHeadBytes(maxHeadBytes) {}

private:
    // Complete: the head has ended, or the socket is closed or failed and the library is left to
    // deal with it. TooLong: more than the cap has arrived with no end of head. Late: the deadline
    // came first.
    enum class Head { Complete, TooLong, Late };

    // Takes over the library's per-connection loop. A head within the cap goes to process_request
    // through a stream over the raw socket, a long head gets refuse(), and a late one is closed
    // with no answer. In every case the socket is shut down and closed here, and the result says
    // whether a request was handled.
    bool process_and_close_socket(socket_t sock) override {
        bool handled = false;
        switch (peekHead(sock)) {
        case Head::Complete: {
            // The library keeps time-outs as seconds plus microseconds, while poll takes
            // milliseconds; 5 s and 0 µs gives 5000.
            auto ms = [](time_t sec, time_t usec) { return int(sec * 1000 + usec / 1000); };
            ConnectionStream stream(sock, ms(read_timeout_sec_, read_timeout_usec_),
                                    ms(write_timeout_sec_, write_timeout_usec_));
            bool closed = false;
            handled = process_request(stream, true, closed, nullptr);
            break;
        }
        case Head::TooLong: refuse(sock); break;
        case Head::Late: break;
        }
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return handled;
    }

    // Waits (5 s at most, the library's read time-out) until the socket holds the end of the
    // head or more than the cap. A connection closed early is the library's to handle.
    Head peekHead(socket_t sock) const {
        // The buffer is one byte past the cap, so a peek that fills it with no end of head is
        // known to be too long. With a cap of 32768, the buffer is 32769 bytes.
        std::vector<char> buffer(m_maxHeadBytes + 1);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        ssize_t seen = 0;
        for (;;) {
            // MSG_PEEK leaves the bytes in the socket for the library to read again. MSG_DONTWAIT
            // returns at once with EAGAIN when nothing waits, which is treated as zero bytes. A
            // result of 0 is the peer closing.
            ssize_t n = ::recv(sock, buffer.data(), buffer.size(), MSG_PEEK | MSG_DONTWAIT);
            if (n == 0) return Head::Complete;
            if (n < 0) {
                if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return Head::Complete;
                n = 0;
            }
            const std::string_view text(buffer.data(), std::size_t(n));
            // Both a CRLF blank line and a bare-LF blank line end the head. Each peek starts at
            // the first byte, so all the text seen so far is searched again on every pass.
            if (text.find("\r\n\r\n") != text.npos || text.find("\n\n") != text.npos) return Head::Complete;
            if (std::size_t(n) > m_maxHeadBytes) return Head::TooLong;
            if (std::chrono::steady_clock::now() >= deadline) return Head::Late;
            // With nothing waiting yet, poll blocks up to 50 ms for the first bytes instead of
            // spinning.
            if (n == 0) {
                pollfd pfd{sock, POLLIN, 0};
                ::poll(&pfd, 1, 50);
            } else if (n == seen) {
                // Poll says readable while any byte waits: sleep until more has come.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            // The size of the last peek, so that an unchanged size can be told apart from new
            // bytes arriving.
            seen = n;
        }
    }

    // Answers, then reads and drops what the client still sends (bounded), so that it sees the
    // answer rather than a reset.
    static void refuse(socket_t sock) {
        // Written straight on the socket, since the head is never parsed. Content-Length 0 and
        // Connection: close tell the client nothing more follows.
        static constexpr char answer[] =
            "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        if (::send(sock, answer, sizeof answer - 1, MSG_NOSIGNAL) < 0) return;
        ::shutdown(sock, SHUT_WR);
        char sink[16 * 1024];
        std::size_t dropped = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        // Draining stops after 64 MiB, after one second, when the peer closes, or on a read error.
        while (dropped < 64 * 1024 * 1024 && std::chrono::steady_clock::now() < deadline) {
            pollfd pfd{sock, POLLIN, 0};
            if (::poll(&pfd, 1, 100) <= 0) continue;
            const ssize_t n = ::recv(sock, sink, sizeof sink, 0);
            if (n <= 0) break;
            dropped += std::size_t(n);
        }
    }

    std::size_t m_maxHeadBytes;
};

}  // namespace

// The five characters replaced make the output usable both between tags and inside double- or
// single-quoted attributes. Every other byte, UTF-8 included, is copied unchanged, e.g. a<b & "c"
// becomes a&lt;b &amp; &quot;c&quot;.
std::string escapeHtml(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// Lowercase hex is used, e.g. a newline becomes \x0a and a backslash \x5c. Because backslashes are
// escaped, every backslash in the output starts one of these escapes.
std::string printable(const std::string& text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    auto escape = [&](unsigned char c) {
        out += "\\x";
        out += hex[c >> 4];
        out += hex[c & 0x0F];
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F || c == '\\') {
            escape(c);
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // U+0080-U+009F: C1 controls (U+009B alone starts a terminal sequence).
            escape(c);
            // Both bytes of the two-byte UTF-8 form are escaped and passed over together, e.g.
            // U+009B (bytes C2 9B) prints as \xc2\x9b. A C2 followed by any other byte, or at the
            // very end, passes unchanged.
            escape(static_cast<unsigned char>(text[++i]));
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Examples: "page=slow:2.5" gives PuzzlePage with a 2.5 s delay, and "upload=hang" gives UserSave
// held. "photo=500" and "page" (with no '=') give nothing.
std::optional<std::pair<Endpoint, Fault>> parseFault(const std::string& text) {
    static const std::map<std::string, Endpoint> endpoints = {
        {"categories", Endpoint::CategoryList}, {"page", Endpoint::PuzzlePage},
        {"upload", Endpoint::UserSave},         {"share", Endpoint::SharePage},
        {"picture", Endpoint::Picture},         {"weibo", Endpoint::WeiboUserShow},
    };
    // The kinds that take a number, and whether they must.
    struct Kind {
        FaultKind kind;
        bool takesNumber;
    };
    static const std::map<std::string, Kind> kinds = {
        {"500", {FaultKind::ServerError, false}},   {"html", {FaultKind::HtmlBody, false}},
        {"empty", {FaultKind::Empty200, false}},    {"204", {FaultKind::NoContent204, false}},
        {"number", {FaultKind::BareNumber, false}}, {"array", {FaultKind::BareArray, false}},
        {"slow", {FaultKind::Slow, true}},          {"hang", {FaultKind::NoAnswer, false}},
        {"deep", {FaultKind::DeepJson, true}},      {"huge", {FaultKind::HugeAnswer, true}},
        {"gzip", {FaultKind::GzipBomb, true}},      {"truncated", {FaultKind::TruncatedBody, false}},
        {"wrongtypes", {FaultKind::WrongTypes, false}}, {"whole", {FaultKind::WholeCategory, false}},
    };
    // The endpoint is everything before the first '='. The kind runs from there to the first ':',
    // and the number is whatever follows that colon.
    const auto equals = text.find('=');
    if (equals == std::string::npos) return std::nullopt;
    const auto endpoint = endpoints.find(text.substr(0, equals));
    if (endpoint == endpoints.end()) return std::nullopt;
    const std::string rest = text.substr(equals + 1);
    const auto colon = rest.find(':');
    const auto kind = kinds.find(rest.substr(0, colon));
    // A kind that takes a number must have a colon, and one that does not must not have one. So
    // "page=slow" and "page=500:3" are both refused.
    if (kind == kinds.end() || kind->second.takesNumber != (colon != std::string::npos)) return std::nullopt;
    Fault fault;
    fault.kind = kind->second.kind;
    if (colon != std::string::npos) {
        const std::string number = rest.substr(colon + 1);
        // Slow takes a decimal number of seconds and all of the text must parse. A negative value
        // or NaN fails the >= 0 test. "slow:0.5" delays half a second and "slow:0" not at all.
        if (fault.kind == FaultKind::Slow) {
            char* end = nullptr;
            fault.delaySeconds = std::strtod(number.c_str(), &end);
            if (number.empty() || *end || !(fault.delaySeconds >= 0)) return std::nullopt;
        } else {
            // Every other number must be a positive whole number, so "deep:0", "huge:-1" and
            // "huge:1e6" are refused.
            const auto size = parseInteger(number);
            if (!size || *size <= 0) return std::nullopt;
            fault.size = static_cast<std::size_t>(*size);
        }
    }
    return std::make_pair(endpoint->second, fault);
}

std::optional<PuzzleData> PuzzleData::loadFolder(const std::filesystem::path& dir, std::string* error) {
    PuzzleData data;
    auto categories = readJsonFile(dir / "categories.json", error);
    if (!categories) return std::nullopt;
    if (!categories->is_array()) {
        if (error) *error = (dir / "categories.json").string() + ": not an array";
        return std::nullopt;
    }
    data.categories = std::move(*categories);
    std::error_code ec;
    // A missing puzzles folder sets ec and yields an empty loop, so the data loads with no puzzles
    // instead of failing. Files not ending in .json, or whose stem is not an integer (such as
    // notes.json), are skipped. 7.json becomes category 7.
    for (const auto& entry : std::filesystem::directory_iterator(dir / "puzzles", ec)) {
        if (entry.path().extension() != ".json") continue;
        const auto id = parseInteger(entry.path().stem().string());
        if (!id) continue;
        auto puzzles = readJsonFile(entry.path(), error);
        // One bad puzzle file fails the whole load, and *error names that file.
        if (!puzzles) return std::nullopt;
        if (!puzzles->is_array()) {
            if (error) *error = entry.path().string() + ": not an array";
            return std::nullopt;
        }
        data.puzzles[*id] = std::move(*puzzles);
    }
    // The folder itself is the root, so "/images/puzzle/7.png" resolves to
    // <dir>/images/puzzle/7.png. The pictures map stays empty.
    data.pictureRoot = dir;
    return data;
}

// Searches the categories in ascending id and each array in order; the first object with a
// matching integer "id" wins. Entries that are not objects, or whose id is not an integer, are
// passed over.
const nlohmann::json* PuzzleData::findPuzzle(std::int64_t id) const {
    for (const auto& [category, list] : puzzles)
        for (const auto& puzzle : list)
            if (puzzle.is_object() && puzzle.value("id", json()).is_number_integer() && puzzle["id"].get<std::int64_t>() == id)
                return &puzzle;
    return nullptr;
}

// Counts every array element, whether or not it is a usable puzzle.
std::size_t PuzzleData::puzzleCount() const {
    std::size_t count = 0;
    for (const auto& [category, list] : puzzles) count += list.size();
    return count;
}

std::vector<std::string> ReceivedRecord::names() const {
    std::vector<std::string> out;
    // Duplicate names are kept, each in its order of arrival.
    for (const auto& p : parts) out.push_back(p.name);
    return out;
}

std::string ReceivedRecord::value(const std::string& name) const {
    for (const auto& p : parts)
        if (p.name == name) return p.value;
    return {};
}

// The first matching header wins when a name repeats.
std::string ReceivedRequest::header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (sameName(key, name)) return value;
    return {};
}

struct PuzzleServer::Impl {
    Options options;

    // Guards data, faults, records, requests, reached, stopping, releaseGeneration and gzipBombs,
    // and is held while a log line goes to stdout. Options are set before start() and only read
    // after.
    mutable std::mutex mutex;
    // Notified when a handler is reached, a record is kept, stop() sets stopping, or releaseHeld()
    // bumps the generation. Every wait on it has a predicate, so a wake-up meant for another
    // waiter is harmless.
    mutable std::condition_variable changed;
    PuzzleData data;
    std::map<Endpoint, Fault> faults;
    std::vector<ReceivedRecord> records;
    std::vector<ReceivedRequest> requests;
    std::map<Endpoint, std::size_t> reached;
    bool stopping = false;
    // A held handler remembers the value it saw and waits for it to change. One releaseHeld()
    // therefore lets go of every request held at that moment, but not of requests that arrive
    // after.
    std::uint64_t releaseGeneration = 0;
    // Compressing a large size is slow, so each size is compressed once and served from here
    // afterwards.
    std::map<std::size_t, std::string> gzipBombs;  // by inflated size, made once

    std::unique_ptr<httplib::Server> server;
    std::unique_ptr<httplib::Server> pictureServer;
    std::thread serverThread;
    std::thread pictureThread;
    int port = -1;
    int picturePort = -1;
    int lastSocket = -1;  // the listening socket made last (start() only)

    // The library listens with a backlog of 5: a burst of picture requests would overflow it
    // and stall on SYN retries. Listening again on the bound socket widens it.
    void widenBacklog() {
        if (lastSocket >= 0) ::listen(lastSocket, SOMAXCONN);
        lastSocket = -1;
    }

    void configure(httplib::Server& svr, bool picturesOnly);
    // Binds a configured listener (port 0: a free one) and serves it on its own thread; the
    // port, or -1 when it is taken.
    int serve(httplib::Server& svr, int wanted, std::thread& thread);
    // Applies the endpoint's fault; true when it produced the answer.
    bool applyFault(Endpoint endpoint, httplib::Response& res);
    // The endpoint's normal JSON answer with what WrongTypes adds, for the fault modes that
    // change the answer rather than replace it.
    static json withWrongTypes(Endpoint endpoint, json body);
    // Returns a copy, so the caller can use it after the lock is released. An endpoint with no
    // fault gets Fault{}, whose kind is None.
    Fault faultFor(Endpoint endpoint) {
        std::lock_guard lock(mutex);
        auto it = faults.find(endpoint);
        return it == faults.end() ? Fault{} : it->second;
    }
    // Drops the oldest entries so that, after the push, the list holds at most requestLogLimit. At
    // a limit of 256 with 256 kept, only the first is erased; a limit of 0 keeps nothing. The
    // caller must hold the mutex.
    template <typename T>
    void keepLatest(std::vector<T>& list, T entry) {
        if (options.requestLogLimit == 0) return;
        if (list.size() >= options.requestLogLimit)
            list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(list.size() - options.requestLogLimit + 1));
        list.push_back(std::move(entry));
    }
    // The count changes under the lock, and the notification goes out after the lock is released,
    // so woken waiters do not block on it straight away.
    void noteReached(Endpoint endpoint) {
        {
            std::lock_guard lock(mutex);
            ++reached[endpoint];
        }
        changed.notify_all();
    }
    // Invalid UTF-8 in strings is replaced, not thrown about, so bad bytes in loaded data cannot
    // abort an answer.
    static void sendJson(httplib::Response& res, const json& body) {
        res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json; charset=utf-8");
    }

    void categoryList(const httplib::Request& req, httplib::Response& res);
    void weiboUserShow(const httplib::Request& req, httplib::Response& res);
    void puzzlePage(const httplib::Request& req, httplib::Response& res);
    void userSave(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader);
    void sharePage(const httplib::Request& req, httplib::Response& res);
    void picture(const httplib::Request& req, httplib::Response& res);
};

bool PuzzleServer::Impl::applyFault(Endpoint endpoint, httplib::Response& res) {
    // Every request that gets here is counted first, with or without a fault, which is what
    // requestCount and waitForRequest see.
    noteReached(endpoint);
    Fault fault;
    {
        std::lock_guard lock(mutex);
        if (auto it = faults.find(endpoint); it != faults.end()) fault = it->second;
    }
    static const std::string html = "<!DOCTYPE html><html><body><h1>Service unavailable</h1></body></html>";
    switch (fault.kind) {
    case FaultKind::None: return false;
    case FaultKind::ServerError:
        res.status = 500;
        res.set_content(html, "text/html; charset=utf-8");
        return true;
    case FaultKind::HtmlBody:
        res.status = 200;
        res.set_content(html, "text/html; charset=utf-8");
        return true;
    case FaultKind::Empty200:
        res.status = 200;
        return true;
    case FaultKind::NoContent204:
        res.status = 204;
        return true;
    case FaultKind::BareNumber:
        res.status = 200;
        res.set_content("5", "application/json");
        return true;
    case FaultKind::BareArray:
        res.status = 200;
        res.set_content("[]", "application/json");
        return true;
    case FaultKind::Slow: {
        std::unique_lock lock(mutex);
        // Waits out the delay unless stop() sets stopping, in which case the answer is 503. After
        // the full delay it returns false, so the caller builds its normal answer.
        changed.wait_for(lock, std::chrono::duration<double>(fault.delaySeconds), [this] { return stopping; });
        return stopping ? (res.status = 503, true) : false;
    }
    case FaultKind::NoAnswer: {
        // Returns only on releaseHeld() or stop(), both with 503. While held, the request occupies
        // one of the listener's worker threads.
        std::unique_lock lock(mutex);
        const auto generation = releaseGeneration;
        changed.wait(lock, [&] { return stopping || releaseGeneration != generation; });
        res.status = 503;
        return true;
    }
    case FaultKind::DeepJson: {
        // A size of 3 gives {"records":[],"x":[[[]]]}; the body is always 2*size + 19 bytes.
        std::string body = R"({"records":[],"x":)";
        body.append(fault.size, '[');
        body.append(fault.size, ']');
        body += "}";
        res.status = 200;
        res.set_content(body, "application/json");
        return true;
    }
    case FaultKind::HugeAnswer: {
        // Chunked: no length warns the client, it has to count what arrives.
        const std::size_t size = fault.size;
        res.status = 200;
        // The library calls this again until done() is called. The first call writes the head,
        // each call writes up to 64 KiB of 'a', and the call after the padding is used up writes
        // the tail and ends the stream. With size 200000 (padding 199977), four calls send padding
        // and the fifth sends the tail.
        res.set_chunked_content_provider("application/json", [size, sent = std::size_t(0)](std::size_t, httplib::DataSink& sink) mutable {
            static const std::string block(1 << 16, 'a');
            if (sent == 0 && !sink.write(kPaddedHead.data(), kPaddedHead.size())) return false;
            const std::size_t padding = paddingFor(size);
            if (sent < padding) {
                const std::size_t n = std::min(block.size(), padding - sent);
                sent += n;
                return sink.write(block.data(), n);
            }
            sink.write(kPaddedTail.data(), kPaddedTail.size());
            sink.done();
            return true;
        });
        return true;
    }
    case FaultKind::GzipBomb: {
        std::string body;
        {
            std::lock_guard lock(mutex);
            auto it = gzipBombs.find(fault.size);
            // Built and stored under the lock, so the compression runs once per size while other
            // requests wait on the mutex.
            if (it == gzipBombs.end()) it = gzipBombs.emplace(fault.size, gzipBomb(fault.size)).first;
            body = it->second;
        }
        res.status = 200;
        res.set_header("Content-Encoding", "gzip");
        // A provider with a length: the server sends the bytes as they are, compressed already.
        auto shared = std::make_shared<std::string>(std::move(body));
        res.set_content_provider(shared->size(), "application/json",
                                 [shared](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                     return sink.write(shared->data() + offset, std::min(length, shared->size() - offset));
                                 });
        return true;
    }
    case FaultKind::TruncatedBody: {
        auto body = std::make_shared<std::string>(R"({"records":[{"id":1,"name":"半截"}]})");
        res.status = 200;
        // Content-Length promises twice the body's size. The first call sends the whole body, and
        // the next, at an offset past it, returns false with the rest never sent.
        res.set_content_provider(body->size() * 2, "application/json",
                                 [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     if (offset >= body->size()) return false;  // closes the connection
                                     return sink.write(body->data() + offset, body->size() - offset);
                                 });
        return true;
    }
    // These two change the normal answer instead of replacing it, so they return false and the
    // handlers apply them afterwards.
    case FaultKind::WrongTypes:
    case FaultKind::WholeCategory: return false;
    }
    return false;
}

json PuzzleServer::Impl::withWrongTypes(Endpoint endpoint, json body) {
    json& records = body["records"];
    // Values that are not objects at all. The list gets records with a missing, null, string or
    // negative id, and a page gets two records with no usable id. On a page, each answers array is
    // also prefixed with four values that are not objects.
    json mixed = json::array({42, "记录", nullptr, true, json::array({1, 2}), 3.5});
    if (endpoint == Endpoint::CategoryList) {
        mixed.push_back({{"name", "没有编号"}, {"image", "/images/category/1.png"}});
        mixed.push_back({{"id", nullptr}, {"name", "空编号"}, {"image", "/images/category/1.png"}});
        mixed.push_back({{"id", "abc"}, {"name", "字母编号"}, {"image", "/images/category/1.png"}});
        mixed.push_back({{"id", -3}, {"name", "负数编号"}, {"image", "/images/category/1.png"}});
    } else {
        mixed.push_back({{"title", "没有编号"}, {"answers", json::array()}});
        mixed.push_back({{"id", "abc"}, {"title", "字母编号"}});
        for (auto& record : records)
            if (record.is_object() && record.contains("answers") && record["answers"].is_array()) {
                json answers = json::array({7, "答案", nullptr, json::array()});
                for (auto& answer : record["answers"]) answers.push_back(answer);
                record["answers"] = std::move(answers);
            }
    }
    // The hostile values first and between the good ones.
    json out = json::array();
    std::size_t next = 0;
    // Each real record is preceded by one hostile value, and the rest go at the end. With 3
    // categories and 10 hostile values, the order is h0 r0 h1 r1 h2 r2 h3 … h9.
    for (auto& record : records) {
        if (next < mixed.size()) out.push_back(mixed[next++]);
        out.push_back(std::move(record));
    }
    while (next < mixed.size()) out.push_back(mixed[next++]);
    records = std::move(out);
    return body;
}

void PuzzleServer::Impl::categoryList(const httplib::Request&, httplib::Response& res) {
    if (applyFault(Endpoint::CategoryList, res)) return;
    json body;
    {
        std::lock_guard lock(mutex);
        // Copied under the lock, so the answer is built from one consistent list even if
        // replaceData() runs meanwhile.
        body = {{"records", data.categories}};
    }
    if (faultFor(Endpoint::CategoryList).kind == FaultKind::WrongTypes) body = withWrongTypes(Endpoint::CategoryList, std::move(body));
    sendJson(res, body);
}

void PuzzleServer::Impl::puzzlePage(const httplib::Request& req, httplib::Response& res) {
    if (applyFault(Endpoint::PuzzlePage, res)) return;
    // page defaults to 0 and limit to 100. A missing categoryid reads as "", and any present value
    // that is not an integer makes the whole request a 400.
    const auto category = parseInteger(req.get_param_value("categoryid"));
    const auto page = req.has_param("page") ? parseInteger(req.get_param_value("page")) : std::optional<std::int64_t>(0);
    const auto limit = req.has_param("limit") ? parseInteger(req.get_param_value("limit")) : std::optional<std::int64_t>(100);
    if (!category || !page || !limit) {
        res.status = 400;
        sendJson(res, {{"error", "categoryid, page and limit must be integers"}});
        return;
    }
    json records = json::array();
    const bool whole = faultFor(Endpoint::PuzzlePage).kind == FaultKind::WholeCategory;
    {
        std::lock_guard lock(mutex);
        auto it = data.puzzles.find(*category);
        // The limit is clamped to 0..1000: a limit of 5000 serves at most 1000, and a limit of 0
        // or below gives an empty page.
        const std::int64_t size = std::clamp<std::int64_t>(*limit, 0, 1000);
        // WholeCategory ignores page and limit. An unknown category gives empty records in every
        // mode.
        if (it != data.puzzles.end() && whole) {
            records = it->second;
        } else if (it != data.puzzles.end() && *page >= 0 && size > 0) {
            const auto& list = it->second;
            const std::int64_t count = static_cast<std::int64_t>(list.size());
            // page * size cannot overflow: size <= 1000 and a larger page is past the end anyway.
            if (*page <= count / size) {
                const std::int64_t first = *page * size;
                for (std::int64_t i = first; i < std::min(count, first + size); ++i) records.push_back(list[i]);
            }
        }
    }
    json body = {{"records", std::move(records)}};
    if (faultFor(Endpoint::PuzzlePage).kind == FaultKind::WrongTypes) body = withWrongTypes(Endpoint::PuzzlePage, std::move(body));
    sendJson(res, body);
}

void PuzzleServer::Impl::userSave(const httplib::Request& req, httplib::Response& res,
                                  const httplib::ContentReader& reader) {
    ReceivedRecord record;
    record.target = req.target;
    // Counted here too: a chunked body announces no length for the library to refuse.
    std::size_t received = 0;
    bool tooLarge = false;
    // Adds each piece to a running total. Once the total passes maxBodyBytes it returns false,
    // which stops the reader.
    auto within = [&](std::size_t length) {
        received += length;
        tooLarge = tooLarge || received > options.maxBodyBytes;
        return !tooLarge;
    };
    bool ok = true;
    if (req.is_multipart_form_data()) {
        ok = reader(
            [&](const httplib::MultipartFormData& part) {
                // A part's name, file name and content type count towards the cap as well as its
                // data.
                if (!within(part.name.size() + part.filename.size() + part.content_type.size())) return false;
                record.parts.push_back({part.name, part.filename, part.content_type, {}});
                return true;
            },
            [&](const char* bytes, std::size_t length) {
                if (!within(length)) return false;
                // Bytes arriving before any part header have no part to go to and are dropped.
                if (!record.parts.empty()) record.parts.back().value.append(bytes, length);
                return true;
            });
    } else {
        // Any other body is read only to count it; it is then answered 400 below.
        ok = reader([&](const char*, std::size_t length) { return within(length); });
    }
    // The status is 413 either because the count passed the cap here or because the library has
    // already set it. A refused upload returns before applyFault, so it is neither counted by
    // requestCount nor kept.
    if (tooLarge || res.status == 413) {
        res.status = 413;
        sendJson(res, {{"error", "the request body is too large"}});
        return;
    }
    // The record is still kept below after a faulty answer.
    if (applyFault(Endpoint::UserSave, res)) {
        // A faulty answer still means the upload arrived.
    } else if (!ok || !req.is_multipart_form_data()) {
        res.status = 400;
        sendJson(res, {{"error", "expected a multipart form"}});
        return;
    } else {
        sendJson(res, {{"code", 0}, {"msg", "ok"}});
    }

    // The log line keeps only each part's name and value, not file names or content types. The
    // console line passes both through printable.
    json line = {{"time", timestamp()}, {"target", record.target}, {"parts", json::array()}};
    std::string console = "user record:";
    for (const auto& p : record.parts) {
        line["parts"].push_back({{"name", p.name}, {"value", p.value}});
        console += " " + printable(p.name) + "=" + printable(p.value);
    }
    {
        // Keeping the record, appending to the file and printing all happen under the mutex, so
        // lines from concurrent uploads never interleave. A log file that cannot be opened gets
        // nothing written and raises no error.
        std::lock_guard lock(mutex);
        keepLatest(records, std::move(record));
        if (!options.recordLog.empty()) {
            std::ofstream out(options.recordLog, std::ios::app);
            out << line.dump(-1, ' ', false, json::error_handler_t::replace) << '\n';
        }
        if (options.echoRecords) std::cout << console << std::endl;
    }
    // Wakes waitForRecords.
    changed.notify_all();
}

void PuzzleServer::Impl::sharePage(const httplib::Request& req, httplib::Response& res) {
    if (applyFault(Endpoint::SharePage, res)) return;
    // The digit run the route matched. A number too large for int64 fails to parse and gets the
    // same 404 as an unknown id.
    const auto id = parseInteger(req.matches[1]);
    json puzzle;
    {
        std::lock_guard lock(mutex);
        // The puzzle is copied under the lock so the page is rendered without holding it.
        if (id)
            if (const json* found = data.findPuzzle(*id)) puzzle = *found;
    }
    if (puzzle.is_null()) {
        res.status = 404;
        res.set_content("<!DOCTYPE html><html><body><p>没有这道题。</p></body></html>", "text/html; charset=utf-8");
        return;
    }
    // A string value is used as it is, a missing or null value becomes empty, and any other JSON
    // becomes its text, e.g. the number 7 gives "7".
    auto text = [&](const char* key) {
        const json& v = puzzle.value(key, json());
        return v.is_string() ? v.get<std::string>() : v.is_null() ? std::string() : v.dump();
    };
    std::ostringstream html;
    html << "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head><meta charset=\"utf-8\">"
         << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         << "<title>" << escapeHtml(text("title")) << "</title></head>\n<body>\n"
         << "<p class=\"category\">" << escapeHtml(text("category_name")) << "</p>\n"
         << "<h1>" << escapeHtml(text("title")) << "</h1>\n";
    const std::string image = text("image");
    // Only paths starting with '/' are shown, so a full URL or a relative name in the data is left
    // out.
    if (!image.empty() && image.front() == '/') html << "<img src=\"" << escapeHtml(image) << "\" alt=\"\">\n";
    html << "<ol>\n";
    // Only objects whose "answer" is a string become list items; other entries are skipped.
    if (puzzle.contains("answers") && puzzle["answers"].is_array())
        for (const auto& answer : puzzle["answers"])
            if (answer.is_object() && answer.value("answer", json()).is_string())
                html << "<li>" << escapeHtml(answer["answer"].get<std::string>()) << "</li>\n";
    html << "</ol>\n<p>你知道答案吗？</p>\n</body>\n</html>\n";
    res.set_content(html.str(), "text/html; charset=utf-8");
}

void PuzzleServer::Impl::weiboUserShow(const httplib::Request& req, httplib::Response& res) {
    if (applyFault(Endpoint::WeiboUserShow, res)) return;
    const std::string uid = req.get_param_value("uid");
    // An empty or missing token or uid gets a 403 shaped like the Weibo API's error body.
    if (req.get_param_value("access_token").empty() || uid.empty()) {
        res.status = 403;
        sendJson(res, json{{"error", "auth faild!"}, {"error_code", 21301}, {"request", "/2/users/show.json"}});
        return;
    }
    {
        std::lock_guard lock(mutex);
        // A canned profile is sent byte for byte, never parsed.
        if (auto it = data.weiboProfiles.find(uid); it != data.weiboProfiles.end()) {
            res.set_content(it->second, "application/json; charset=utf-8");
            return;
        }
    }
    // uid "123" gives id 123 and screen_name 微博用户123. A uid that is not an integer gets id 0,
    // while idstr keeps the text.
    const std::string name = "微博用户" + uid;
    sendJson(res, json{{"id", parseInteger(uid).value_or(0)},
                       {"idstr", uid},
                       {"screen_name", name},
                       {"name", name},
                       {"gender", "m"},
                       {"profile_image_url", "http://127.0.0.1/images/weibo/" + uid + ".png"}});
}

void PuzzleServer::Impl::picture(const httplib::Request& req, httplib::Response& res) {
    if (applyFault(Endpoint::Picture, res)) return;
    std::filesystem::path root;
    {
        std::lock_guard lock(mutex);
        // The lookup uses req.path, which excludes the query, so "/images/a.png?x=1" finds
        // "/images/a.png". Map entries win over files.
        if (auto it = data.pictures.find(req.path); it != data.pictures.end()) {
            res.set_content(it->second.bytes, it->second.contentType);
            return;
        }
        root = data.pictureRoot;
    }
    const auto relative = safeRelativePath(req.path);
    // With no root, or a path safeRelativePath refuses, the answer is 404 without touching the
    // filesystem.
    if (root.empty() || !relative) {
        res.status = 404;
        return;
    }
    std::ifstream in(root / *relative, std::ios::binary);
    std::error_code ec;
    // The target must be a regular file; a directory, or an error while checking, gives 404.
    if (!in || !std::filesystem::is_regular_file(root / *relative, ec)) {
        res.status = 404;
        return;
    }
    // The whole file is read into memory for the answer.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    res.set_content(bytes, contentTypeFor(req.path));
}

void PuzzleServer::Impl::configure(httplib::Server& svr, bool picturesOnly) {
    // SO_REUSEADDR, not the library's SO_REUSEPORT: a second server on a taken port must fail,
    // not share it. The socket is kept to widen the listen backlog after binding.
    svr.set_socket_options([this](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        lastSocket = sock;
    });
    // One request per connection: stopping then never waits on an idle keep-alive connection.
    svr.set_keep_alive_max_count(1);
    // Sixteen worker threads per listener. Requests beyond that wait in the queue, and each held
    // NoAnswer or delayed Slow request keeps one thread busy.
    svr.new_task_queue = [] { return new httplib::ThreadPool(16); };
    // The listener then waits in poll with a time-out rather than in accept, so stopping always
    // wakes it, even right after the start.
    svr.set_idle_interval(0, 50000);
    // A body announced longer than this is refused (413) before it is read.
    svr.set_payload_max_length(options.maxBodyBytes);
    // Copies method, target and headers until the header names and values total more than
    // headerLogBytes. The header that crosses the limit, and every header after it, is left out.
    svr.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
        ReceivedRequest entry{req.method, req.target, {}};
        std::size_t headerBytes = 0;
        for (const auto& [key, value] : req.headers) {
            headerBytes += key.size() + value.size();
            if (headerBytes > options.headerLogBytes) break;
            entry.headers.emplace_back(key, value);
        }
        {
            // The log line too: lines of requests served together never interleave, and whoever
            // reads what the server printed takes this lock first.
            std::lock_guard lock(mutex);
            keepLatest(requests, std::move(entry));
            if (options.logRequests)
                std::cout << timestamp() << " " << printable(req.method) << " " << printable(withoutTokens(req.target))
                          << std::endl;
        }
        // Unhandled lets routing go on to the matching handler.
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Registered on both listeners; the picture-only listener stops here.
    svr.Get(R"(/images/.+)", [this](const httplib::Request& req, httplib::Response& res) { picture(req, res); });
    if (picturesOnly) return;
    // Tells the run script that the port's answer comes from this server and not another.
    svr.Get("/mazzolin-puzzle-server", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("mazzolin puzzle-server\n", "text/plain; charset=utf-8");
    });
    // The trailing "/?" accepts the path with or without a final slash.
    svr.Get(R"(/v1/quorbel/category/list/?)",
            [this](const httplib::Request& req, httplib::Response& res) { categoryList(req, res); });
    svr.Get(R"(/v1/quorbel/puzzle/list/?)",
            [this](const httplib::Request& req, httplib::Response& res) { puzzlePage(req, res); });
    svr.Post(R"(/v1/quorbel/user/save/?)",
             [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
                 userSave(req, res, reader);
             });
    svr.Get(R"(/quorbel/puzzle/show/(\d+)/?)",
            [this](const httplib::Request& req, httplib::Response& res) { sharePage(req, res); });
    svr.Get(R"(/2/users/show\.json)",
            [this](const httplib::Request& req, httplib::Response& res) { weiboUserShow(req, res); });
}

int PuzzleServer::Impl::serve(httplib::Server& svr, int wanted, std::thread& thread) {
    // With port 0 the library picks a free port and returns it. A bind to a taken port gives -1.
    const int bound = wanted == 0 ? svr.bind_to_any_port(options.host)
                                  : (svr.bind_to_port(options.host, wanted) ? wanted : -1);
    if (bound < 0) return -1;
    // The socket-options callback set lastSocket during the bind, so the backlog is widened
    // between bind and listen.
    widenBacklog();
    // The thread holds the server by reference. stop() joins it before the server is dropped.
    thread = std::thread([&svr] { svr.listen_after_bind(); });
    waitUntilListening(svr);
    return bound;
}

PuzzleServer::PuzzleServer(PuzzleData data) : PuzzleServer(std::move(data), Options{}) {}

PuzzleServer::PuzzleServer(PuzzleData data, Options options) : m_impl(std::make_unique<Impl>()) {
    m_impl->data = std::move(data);
    m_impl->options = std::move(options);
}

PuzzleServer::~PuzzleServer() { stop(); }

// A running server returns true without binding again. Clearing stopping lets a restart after
// stop() hold Slow and NoAnswer requests again.
bool PuzzleServer::start(std::string* error) {
    Impl& impl = *m_impl;
    if (impl.server) return true;
    {
        std::lock_guard lock(impl.mutex);
        impl.stopping = false;
    }
    impl.server = std::make_unique<HeadCappedServer>(impl.options.maxHeadBytes);
    impl.configure(*impl.server, false);
    impl.port = impl.serve(*impl.server, impl.options.port, impl.serverThread);
    if (impl.port < 0) {
        if (error) *error = "cannot listen on " + impl.options.host + ":" + std::to_string(impl.options.port);
        // The server is dropped, so nothing runs and isRunning() is false.
        impl.server.reset();
        return false;
    }

    if (impl.options.picturePort >= 0) {
        impl.pictureServer = std::make_unique<HeadCappedServer>(impl.options.maxHeadBytes);
        impl.configure(*impl.pictureServer, true);
        impl.picturePort = impl.serve(*impl.pictureServer, impl.options.picturePort, impl.pictureThread);
        // On failure, picturePort stays -1 and the start still succeeds.
        if (impl.picturePort < 0) impl.pictureServer.reset();
    }
    return true;
}

// Order matters here. Setting stopping and notifying first makes held handlers answer 503 and free
// their workers. Only then are the listeners stopped, their threads joined and the servers
// dropped. Calling this on a stopped server does nothing.
void PuzzleServer::stop() {
    Impl& impl = *m_impl;
    if (!impl.server) return;
    {
        std::lock_guard lock(impl.mutex);
        impl.stopping = true;
    }
    impl.changed.notify_all();
    for (auto* svr : {impl.server.get(), impl.pictureServer.get()})
        if (svr) svr->stop();
    if (impl.serverThread.joinable()) impl.serverThread.join();
    if (impl.pictureThread.joinable()) impl.pictureThread.join();
    impl.server.reset();
    impl.pictureServer.reset();
    impl.picturePort = -1;
}

bool PuzzleServer::isRunning() const { return m_impl->server != nullptr; }

int PuzzleServer::port() const { return m_impl->port; }

int PuzzleServer::picturePort() const { return m_impl->picturePort; }

std::string PuzzleServer::origin() const {
    const std::string& host = m_impl->options.host;
    const bool v6 = host.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(m_impl->port);
}

std::string PuzzleServer::puzzleBase() const { return origin() + "/v1/quorbel/"; }

std::string PuzzleServer::shareBase() const { return origin() + "/quorbel/puzzle/show/"; }

std::string PuzzleServer::pictureHost() const {
    if (m_impl->picturePort < 0) return origin();
    // Port 80 is the HTTP default, so it is left out of the origin.
    if (m_impl->picturePort == 80) return "http://" + m_impl->options.host;
    return "http://" + m_impl->options.host + ":" + std::to_string(m_impl->picturePort);
}

// Handlers copy what they need under the same lock, so each request sees either all of the old
// data or all of the new.
void PuzzleServer::replaceData(PuzzleData data) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->data = std::move(data);
}

// Replaces any earlier fault of the endpoint and takes effect at the next request's applyFault. A
// kind of None acts like having no fault.
void PuzzleServer::setFault(Endpoint endpoint, Fault fault) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->faults[endpoint] = fault;
}

void PuzzleServer::clearFaults() {
    std::lock_guard lock(m_impl->mutex);
    m_impl->faults.clear();
}

// Only requests held at this moment are released; a request that arrives later is held again while
// the fault stays set.
void PuzzleServer::releaseHeld() {
    {
        std::lock_guard lock(m_impl->mutex);
        ++m_impl->releaseGeneration;
    }
    m_impl->changed.notify_all();
}

// Copies, taken under the lock.
std::vector<ReceivedRecord> PuzzleServer::receivedRecords() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->records;
}

std::vector<ReceivedRequest> PuzzleServer::requests() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->requests;
}

// Counted in applyFault and never trimmed by requestLogLimit. An upload refused as too large does
// not reach it.
std::size_t PuzzleServer::requestCount(Endpoint endpoint) const {
    std::lock_guard lock(m_impl->mutex);
    auto it = m_impl->reached.find(endpoint);
    return it == m_impl->reached.end() ? 0 : it->second;
}

// Counts kept records, and kept records never exceed requestLogLimit, so asking for more than that
// waits the full time and returns false. A count of 0 returns true at once.
bool PuzzleServer::waitForRecords(std::size_t count, double seconds) const {
    std::unique_lock lock(m_impl->mutex);
    return m_impl->changed.wait_for(lock, std::chrono::duration<double>(seconds),
                                    [&] { return m_impl->records.size() >= count; });
}

// The count is the total since the server was made, not requests that arrive after the call.
bool PuzzleServer::waitForRequest(Endpoint endpoint, std::size_t count, double seconds) const {
    std::unique_lock lock(m_impl->mutex);
    return m_impl->changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] {
        auto it = m_impl->reached.find(endpoint);
        return it != m_impl->reached.end() && it->second >= count;
    });
}

}  // namespace puzzleserver
