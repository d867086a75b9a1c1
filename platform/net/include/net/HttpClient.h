#pragma once
// The HTTP client: libcurl's multi interface on one worker thread that the client owns.
// Requests are started on the main thread; every completion runs on the main loop exactly
// once, whether the request succeeded, failed, timed out or was cancelled.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Value.h"
#include "net/ClientInfo.h"
#include "net/MultipartForm.h"

namespace net {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method = "GET";
    std::string url;  // absolute
    // Sent after the defaults; a header of the same name (any case) replaces the default one.
    Headers headers;
    foundation::Bytes body;
};

enum class HttpError {
    None,        // a 2xx answer
    Status,      // an answer outside 200-299
    Transport,   // no answer: refused, reset, unresolvable host...
    TimedOut,    // nothing moved for the time-out
    Cancelled,   // cancel() or cancelAll()
    InvalidUrl,  // not an absolute http(s) URL
    TooLarge,    // the body passed the client's cap
};

struct HttpResponse {
    int status = 0;  // 0 when no answer arrived
    Headers headers;
    foundation::Bytes body;
    HttpError error = HttpError::None;
    std::string errorText;

    bool succeeded() const { return error == HttpError::None; }
    // The first header of that name (any case); empty when absent.
    std::string header(const std::string& name) const;
};

using HttpCompletion = std::function<void(const HttpResponse&)>;

class HttpClient;

// One running request. The client and the caller share it; it outlives neither's interest.
class HttpTask {
public:
    // Ends the request through its failure path (HttpError::Cancelled), unless it has already
    // ended. Any thread; the completion still runs on the main loop, once.
    void cancel();
    // True once the request has ended (its completion is posted or has run).
    bool isFinished() const { return m_finished.load(); }
    const std::string& url() const { return m_request.url; }
    std::uint64_t identifier() const { return m_id; }

private:
    friend class HttpClient;
    struct Shared;
    HttpTask(std::uint64_t id, HttpRequest request, HttpCompletion completion, std::weak_ptr<Shared> owner);
    // Claims the task and posts its completion; false when it had already ended.
    bool finish(HttpResponse response);

    std::uint64_t m_id;
    HttpRequest m_request;
    HttpCompletion m_completion;  // moved out by finish()
    std::weak_ptr<Shared> m_owner;
    std::atomic<bool> m_finished{false};
    std::shared_ptr<void> m_activityToken;  // released when the completion has run or is dropped
};

class HttpClient {
public:
    static constexpr std::size_t kDefaultMaxResponseBytes = 4u * 1024u * 1024u;

    struct Options {
        // Seconds without any progress (connecting, sending or receiving) after which a
        // request fails with TimedOut. 60 s, the platform's default.
        double timeoutSeconds = 60.0;
        // Bodies larger than this, counted as handed over (after decompression), fail with
        // TooLarge; 0 means no cap. The default is ample for the largest server answer (a page
        // of 100 puzzles is about 50 KB) and keeps a hostile one from filling memory.
        std::size_t maxResponseBytes = kDefaultMaxResponseBytes;
    };

    // The client the game's server requests go through.
    static HttpClient& shared();

    HttpClient();
    explicit HttpClient(Options options);
    // Ends what is still running through its failure path, then joins the worker.
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    std::shared_ptr<HttpTask> send(HttpRequest request, HttpCompletion completion);
    std::shared_ptr<HttpTask> get(const std::string& url, HttpCompletion completion);
    // A multipart POST: one text part per field in ascending field name, then what bodyBlock
    // appends (it runs once, now, while the body is built; it may be empty).
    std::shared_ptr<HttpTask> postMultipart(const std::string& url, const std::map<std::string, std::string>& fields,
                                            const std::function<void(MultipartForm&)>& bodyBlock,
                                            HttpCompletion completion);

    // Ends every request still running through its failure path, each exactly once.
    void cancelAll();

    // A simulated loss of the network, for every client of the process: while set, new
    // requests fail at once with a transport error, as with no route to the host.
    static void setOffline(bool offline);
    static bool isOffline();

    // Requests whose completion has not run yet. Main thread.
    std::size_t activeCount() const;
    // Called on the main thread when the client goes from idle to busy (true) and back.
    void setActivityHandler(std::function<void(bool busy)> handler);

    void setTimeout(double seconds);
    double timeout() const;
    // Where the default User-Agent and Accept-Language headers come from; null restores the
    // built-in values.
    void setClientInfoProvider(std::shared_ptr<const ClientInfoProvider> provider);
    ClientInfo clientInfo() const;

private:
    std::shared_ptr<HttpTask::Shared> m_shared;
};

}  // namespace net
