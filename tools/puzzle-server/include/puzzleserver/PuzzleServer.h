#pragma once
// The local puzzle server: the category list, pages of puzzles, the user-record upload, the
// share page of a puzzle and the pictures, over HTTP on the loopback interface. The program
// (src/main.cpp) serves resources/sample-data; tests start it in-process on a free port with
// their own data and make it misbehave on purpose (faults).
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace puzzleserver {

struct Picture {
    std::string contentType;
    std::string bytes;
};

// What the server hands out.
struct PuzzleData {
    nlohmann::json categories = nlohmann::json::array();  // the list, in its order
    std::map<std::int64_t, nlohmann::json> puzzles;       // category id -> array, ascending id
    std::map<std::string, Picture> pictures;              // "/images/puzzle/7.png" -> picture
    // Pictures not in the map are read from this folder (the one holding images/); empty: none.
    std::filesystem::path pictureRoot;
    // The Weibo profile stand-in: the answer body for a user id; a user not here gets a made-up
    // profile of their own.
    std::map<std::string, std::string> weiboProfiles;

    // categories.json, puzzles/<categoryId>.json and images/ of a folder. Nothing (and the
    // reason in *error) when a file is missing or is not the JSON expected.
    static std::optional<PuzzleData> loadFolder(const std::filesystem::path& dir, std::string* error = nullptr);
    // The puzzle with that id, in any category; nullptr when none.
    const nlohmann::json* findPuzzle(std::int64_t id) const;
    std::size_t puzzleCount() const;
};

// WeiboUserShow: the stand-in of the Weibo open API's profile request, "/2/users/show.json".
enum class Endpoint { CategoryList, PuzzlePage, UserSave, SharePage, Picture, WeiboUserShow };

enum class FaultKind {
    None,
    ServerError,   // 500 with an HTML body
    HtmlBody,      // 200 with an HTML body
    Empty200,      // 200 with no body
    NoContent204,  // 204
    BareNumber,    // 200 with the JSON text "5"
    BareArray,     // 200 with the JSON text "[]"
    Slow,          // the normal answer after delaySeconds
    NoAnswer,      // the connection is held open, unanswered, until released or stopped
    DeepJson,      // 200: {"records":[],"x":[[[...]]]} nested `size` levels deep
    HugeAnswer,    // 200: a JSON object of `size` bytes, sent in chunks with no length up front
    GzipBomb,      // 200, gzip-encoded: a small body that inflates to a JSON object of `size` bytes
    TruncatedBody, // the length promised is twice what is sent before the connection closes
    WrongTypes,    // the normal records among ones that are not objects or have no usable id;
                   // on a page, each answers array also holds values that are not objects
    WholeCategory, // a page holds every puzzle of the category, whatever page and limit ask
};

struct Fault {
    FaultKind kind = FaultKind::None;
    double delaySeconds = 0;  // Slow only
    std::size_t size = 0;     // DeepJson: levels; HugeAnswer, GzipBomb: bytes
};

struct ReceivedPart {
    std::string name;
    std::string fileName;
    std::string contentType;
    std::string value;
};

// One upload of the user record, with its parts in the order they arrived.
struct ReceivedRecord {
    std::string target;  // path and query as requested
    std::vector<ReceivedPart> parts;

    std::vector<std::string> names() const;
    // The value of the first part of that name; empty when absent.
    std::string value(const std::string& name) const;
};

struct ReceivedRequest {
    std::string method;
    std::string target;  // path and query
    std::vector<std::pair<std::string, std::string>> headers;

    std::string header(const std::string& name) const;  // any case; empty when absent
};

class PuzzleServer {
public:
    struct Options {
        std::string host = "127.0.0.1";
        int port = 0;          // 0: a free port
        int picturePort = -1;  // a second listener for the pictures only; -1: none, 0: a free port
        std::filesystem::path recordLog;  // every user record is appended here (JSON lines); empty: none
        bool echoRecords = false;         // and printed on stdout
        bool logRequests = false;         // one line per request on stdout
        // What is kept in memory: the latest requests and records only, each request with at
        // most headerLogBytes of headers.
        std::size_t requestLogLimit = 256;
        std::size_t headerLogBytes = 16 * 1024;
        // A request body past this is refused with 413 and not kept.
        std::size_t maxBodyBytes = 256 * 1024;
        // A request head (request line and headers) past this is refused with 431 and not read.
        std::size_t maxHeadBytes = 32 * 1024;
    };

    explicit PuzzleServer(PuzzleData data);
    PuzzleServer(PuzzleData data, Options options);
    ~PuzzleServer();  // stop()
    PuzzleServer(const PuzzleServer&) = delete;
    PuzzleServer& operator=(const PuzzleServer&) = delete;

    // Binds and starts serving on threads of its own. False (and the reason) when a port is
    // taken. The picture listener failing to bind is not an error: picturePort() is then -1.
    bool start(std::string* error = nullptr);
    // Releases held connections, stops listening and joins the threads.
    void stop();
    bool isRunning() const;

    int port() const;
    int picturePort() const;
    std::string origin() const;       // "http://127.0.0.1:<port>"
    std::string puzzleBase() const;   // origin + "/v1/quorbel/"
    std::string shareBase() const;    // origin + "/quorbel/puzzle/show/"
    std::string pictureHost() const;  // the picture listener's origin, else origin()

    void replaceData(PuzzleData data);

    void setFault(Endpoint endpoint, Fault fault);
    void clearFaults();
    // Lets every held (NoAnswer) connection go; it then gets a 503.
    void releaseHeld();

    // The latest records and requests (Options::requestLogLimit of each).
    std::vector<ReceivedRecord> receivedRecords() const;
    std::vector<ReceivedRequest> requests() const;
    // Every request that reached the endpoint, kept or not.
    std::size_t requestCount(Endpoint endpoint) const;
    // Blocks until `count` records have arrived or `seconds` have passed; true when they have.
    bool waitForRecords(std::size_t count, double seconds) const;
    // Blocks until a request to the endpoint has reached its handler (for NoAnswer and Slow).
    bool waitForRequest(Endpoint endpoint, std::size_t count, double seconds) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// A fault as the program's --fault option names it: "<endpoint>=<kind>[:<number>]", the
// endpoint one of categories, page, upload, share, picture, weibo; the kind one of 500, html,
// empty, 204, number, array, slow:SECONDS, hang, deep:LEVELS, huge:BYTES, gzip:BYTES, truncated,
// wrongtypes, whole. Nothing when the text names no such fault.
std::optional<std::pair<Endpoint, Fault>> parseFault(const std::string& text);

// Escapes text for HTML element content and attribute values.
std::string escapeHtml(const std::string& text);
// Text safe to print on a terminal: control characters (C0, DEL and C1) and backslashes become
// \xNN escapes; everything else, Chinese text included, passes unchanged.
std::string printable(const std::string& text);

}  // namespace puzzleserver
