/*
 * Runs HTTP requests through libcurl's multi interface on one worker thread per client, and
 * delivers each completion on the main run loop. send builds a task, adds the default headers,
 * queues it under the shared mutex and wakes the worker; the worker swaps out its queues, starts
 * or drops curl handles, pumps the transfers, enforces an idle time-out and hands each result to
 * HttpTask::finish. finish can be claimed only once, whether by completion, cancellation or
 * shutdown, and it posts the completion to the main thread. The task's activity token is released
 * after that completion has run, and it drives the busy/idle count. The client's destructor stops
 * and joins the worker before anything the worker uses goes away.
 */
#include "net/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "foundation/RunLoop.h"
#include "net/Url.h"

namespace net {

namespace {

// Header names compare case-insensitively for ASCII, and the lengths must match first.
bool sameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A steady clock, so a wall-clock change never stretches or cuts short the idle time-out.
double secondsNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void ensureCurlInitialised() {
    static std::once_flag once;
    // curl_global_init is not thread-safe, so it runs once per process, before the first multi
    // handle is made.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

// The first header whose name matches, regardless of case, is returned; a missing header and an
// empty value both give "".
std::string HttpResponse::header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (sameName(key, name)) return value;
    return {};
}

// What the client, its worker and its tasks share. Tasks and posted blocks hold it weakly.
struct HttpTask::Shared {
    // Worker-only state of one transfer.
    struct Transfer {
        // Keeps the task, and so the URL and body curl reads in place, alive while the handle
        // exists.
        std::shared_ptr<HttpTask> task;
        CURL* easy = nullptr;
        curl_slist* headerList = nullptr;
        HttpResponse response;
        char errorBuffer[CURL_ERROR_SIZE] = {};
        // The steady-clock second of the last header line, body byte or progress change; the
        // worker measures the idle time-out from it.
        double lastActivity = 0;
        curl_off_t lastUploaded = 0;
        curl_off_t lastDownloaded = 0;
        std::size_t maxBytes = 0;
        // Set when the body callback refuses bytes over the cap, so the write error curl then
        // reports is turned into TooLarge.
        bool tooLarge = false;
    };

    // Guards toStart, toCancel, live, stopping, timeoutSeconds and provider; the worker copies
    // them out under it and works on curl without holding it.
    std::mutex mutex;
    std::vector<std::shared_ptr<HttpTask>> toStart;
    std::vector<std::uint64_t> toCancel;
    std::map<std::uint64_t, std::weak_ptr<HttpTask>> live;  // every task not yet finished
    bool stopping = false;
    double timeoutSeconds = 60.0;
    std::size_t maxResponseBytes = 0;
    std::shared_ptr<const ClientInfoProvider> provider;

    std::atomic<std::uint64_t> nextId{1};
    // Counts tasks whose activity token is still held; activityChanged fires on the step from 0 to
    // 1 and on the step back to 0.
    std::atomic<std::size_t> active{0};
    std::function<void(bool)> activityHandler;  // main thread

    CURLM* multi = nullptr;
    std::thread worker;
    std::map<std::uint64_t, std::unique_ptr<Transfer>> transfers;  // worker only

    void wake() { curl_multi_wakeup(multi); }
    void workerLoop();
    void startTransfer(const std::shared_ptr<HttpTask>& task);
    void endTransfer(std::uint64_t id, CURLcode result, bool timedOut);
    void dropTransfer(std::uint64_t id);

    // The activity handler runs on the main thread: directly when the caller is already there,
    // otherwise posted. Because the reference is weak, a block that runs after the client is gone
    // does nothing.
    void activityChanged(bool busy) {
        auto notify = [weak = weakSelf, busy] {
            auto self = weak.lock();
            if (self && self->activityHandler) self->activityHandler(busy);
        };
        if (foundation::RunLoop::main().isMainThread())
            notify();
        else
            foundation::RunLoop::main().post(notify);
    }
    std::weak_ptr<Shared> weakSelf;

    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user);
    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user);
    static int onProgress(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow);
};

HttpTask::HttpTask(std::uint64_t id, HttpRequest request, HttpCompletion completion, std::weak_ptr<Shared> owner)
    : m_id(id), m_request(std::move(request)), m_completion(std::move(completion)), m_owner(std::move(owner)) {}

bool HttpTask::finish(HttpResponse response) {
    // The atomic exchange lets exactly one of completion, cancel or shutdown claim the task; every
    // later call returns false.
    if (m_finished.exchange(true)) return false;
    // Only the caller that claimed the task gets here, so the fields are ours to move.
    auto completion = std::move(m_completion);
    auto token = std::move(m_activityToken);
    // The task is removed from live so cancelAll no longer sees it; the owner may already be gone.
    if (auto owner = m_owner.lock()) {
        std::lock_guard lock(owner->mutex);
        owner->live.erase(m_id);
    }
    // The completion always runs later on the main thread, even when finish is called from there.
    foundation::RunLoop::main().post(
        [completion = std::move(completion), response = std::move(response), token = std::move(token)]() mutable {
            if (completion) completion(response);
            completion = nullptr;  // what the block captured goes before the activity ends
            token.reset();
        });
    return true;
}

void HttpTask::cancel() {
    HttpResponse response;
    response.error = HttpError::Cancelled;
    response.errorText = "cancelled";
    // Only a cancel that claimed the task asks the worker to drop its handle. A task still waiting
    // in toStart is skipped by the worker because it is finished, and dropTransfer ignores the id.
    if (!finish(std::move(response))) return;
    if (auto owner = m_owner.lock()) {
        {
            std::lock_guard lock(owner->mutex);
            owner->toCancel.push_back(m_id);
        }
        owner->wake();
    }
}

std::size_t HttpTask::Shared::onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    // Returning CURL_WRITEFUNC_ERROR makes curl abort the transfer; tooLarge lets endTransfer
    // report it as a size failure rather than a transport one.
    if (t->maxBytes && t->response.body.size() + bytes > t->maxBytes) {
        t->tooLarge = true;
        return CURL_WRITEFUNC_ERROR;
    }
    auto& body = t->response.body;
    // Grown geometrically, but never past the cap: an answer that stops just under it holds the
    // cap, not up to twice it (several pictures arrive at once).
    if (body.size() + bytes > body.capacity()) {
        // Example: with a cap of 1,000,000, a body of 600,000 at capacity 600,000 and 1,000 more
        // bytes arriving, the doubled 1,200,000 is cut to 1,000,000.
        std::size_t wanted = std::max(body.size() + bytes, body.capacity() * 2);
        if (t->maxBytes) wanted = std::min(wanted, t->maxBytes);
        body.reserve(wanted);
    }
    body.insert(body.end(), data, data + bytes);
    t->lastActivity = secondsNow();
    return bytes;
}

std::size_t HttpTask::Shared::onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    // Each call carries one line, including the status line and the blank line that ends the
    // block; the blank line has no colon and is ignored.
    std::string line(data, bytes);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    t->lastActivity = secondsNow();
    if (line.rfind("HTTP/", 0) == 0) {
        t->response.headers.clear();  // a new answer (after a redirect or a 100 Continue)
    } else if (auto colon = line.find(':'); colon != std::string::npos) {
        std::string value = line.substr(colon + 1);
        const auto first = value.find_first_not_of(" \t");
        // Leading spaces and tabs are dropped. The name keeps its case, and a repeated name stays
        // as a separate entry.
        value = first == std::string::npos ? std::string() : value.substr(first);
        t->response.headers.emplace_back(line.substr(0, colon), std::move(value));
    }
    return bytes;
}

int HttpTask::Shared::onProgress(void* user, curl_off_t, curl_off_t dlNow, curl_off_t, curl_off_t ulNow) {
    auto* t = static_cast<Transfer*>(user);
    // Curl calls this even while nothing moves, so only a change in either count resets the idle
    // clock; returning 0 lets the transfer go on.
    if (dlNow != t->lastDownloaded || ulNow != t->lastUploaded) {
        t->lastDownloaded = dlNow;
        t->lastUploaded = ulNow;
        t->lastActivity = secondsNow();
    }
    return 0;
}

void HttpTask::Shared::startTransfer(const std::shared_ptr<HttpTask>& task) {
    auto t = std::make_unique<Transfer>();
    t->task = task;
    t->maxBytes = maxResponseBytes;
    t->lastActivity = secondsNow();
    CURL* easy = curl_easy_init();
    // When no handle can be created, the task ends at once with a transport error and nothing is
    // added to transfers.
    if (!easy) {
        HttpResponse response;
        response.error = HttpError::Transport;
        response.errorText = "cannot create a transfer";
        task->finish(std::move(response));
        return;
    }
    t->easy = easy;
    const HttpRequest& request = task->m_request;
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    // Lets the worker find this Transfer again from a finished easy handle.
    curl_easy_setopt(easy, CURLOPT_PRIVATE, t.get());
    // Keeps curl from using signals for name-resolution time-outs, as a multi-threaded program
    // needs.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Only http and https are allowed, for the first request and for every redirect, so a Location
    // header cannot lead to another scheme.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 16L);
    // What the platform's client asks for; brotli would cost the local server more than it saves.
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t->errorBuffer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Shared::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Shared::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Shared::onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, t.get());
    // When the answer announces its size, curl refuses one over the cap before any body arrives;
    // onBody catches answers that announce none.
    if (maxResponseBytes) curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxResponseBytes));

    for (const auto& [name, value] : request.headers)
        t->headerList = curl_slist_append(t->headerList, (name + ": " + value).c_str());
    // No 100-continue round trip before a body.
    t->headerList = curl_slist_append(t->headerList, "Expect:");
    // The list must outlive the handle; dropTransfer frees it only after the handle.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t->headerList);

    // Any method other than GET and HEAD goes out as a POST carrying the body, renamed through
    // CUSTOMREQUEST; "PUT", for example, sends the body under PUT.
    if (request.method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        if (request.method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        // The task outlives the transfer, so its body can be sent in place.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.empty() ? "" : reinterpret_cast<const char*>(request.body.data()));
        // An explicit size, so a body containing zero bytes is sent whole instead of being cut at
        // the first one.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
    // Curl begins the transfer at the worker's next curl_multi_perform.
    curl_multi_add_handle(multi, easy);
    transfers.emplace(task->m_id, std::move(t));
}

void HttpTask::Shared::dropTransfer(std::uint64_t id) {
    auto it = transfers.find(id);
    if (it == transfers.end()) return;
    Transfer& t = *it->second;
    // The handle leaves the multi handle before it is freed, then the header list it used is
    // freed; erasing the entry destroys the Transfer and its hold on the task.
    curl_multi_remove_handle(multi, t.easy);
    curl_easy_cleanup(t.easy);
    curl_slist_free_all(t.headerList);
    transfers.erase(it);
}

void HttpTask::Shared::endTransfer(std::uint64_t id, CURLcode result, bool timedOut) {
    auto it = transfers.find(id);
    if (it == transfers.end()) return;
    Transfer& t = *it->second;
    HttpResponse response = std::move(t.response);
    long status = 0;
    // The status must be read before dropTransfer frees the handle; it is 0 when no answer
    // arrived.
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    response.status = static_cast<int>(status);
    // The order decides the error: the idle time-out first, then the size cap, then curl's own
    // error, then a status outside 2xx. Example: a 404 with CURLE_OK becomes Status with "HTTP
    // status 404", and the body is kept.
    if (timedOut || result == CURLE_OPERATION_TIMEDOUT) {
        response.error = HttpError::TimedOut;
        response.errorText = "timed out";
    } else if (t.tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
        response.error = HttpError::TooLarge;
        response.errorText = "the answer is too large";
    } else if (result != CURLE_OK) {
        response.error = HttpError::Transport;
        response.errorText = t.errorBuffer[0] ? t.errorBuffer : curl_easy_strerror(result);
    } else if (status < 200 || status > 299) {
        response.error = HttpError::Status;
        response.errorText = "HTTP status " + std::to_string(status);
    }
    // Copied first, because dropTransfer destroys the Transfer that holds the task.
    auto task = t.task;
    dropTransfer(id);
    task->finish(std::move(response));
}

void HttpTask::Shared::workerLoop() {
    for (;;) {
        std::vector<std::shared_ptr<HttpTask>> starting;
        std::vector<std::uint64_t> cancelling;
        bool stop = false;
        double timeout = 60.0;
        {
            std::lock_guard lock(mutex);
            // The queues are swapped out under the lock, so send and cancel never wait on curl
            // work.
            starting.swap(toStart);
            cancelling.swap(toCancel);
            stop = stopping;
            timeout = timeoutSeconds;
        }
        // Drops run before starts, so a task cancelled while still queued is skipped by the
        // isFinished check instead of being started.
        for (auto id : cancelling) dropTransfer(id);
        for (auto& task : starting)
            if (!task->isFinished()) startTransfer(task);
        if (stop) {
            // At shutdown every transfer still running is dropped and its task cancelled, so each
            // completion still runs, with Cancelled.
            while (!transfers.empty()) {
                auto task = transfers.begin()->second->task;
                dropTransfer(transfers.begin()->first);
                task->cancel();
            }
            return;
        }

        int running = 0;
        // Advances every transfer as far as its sockets allow, without blocking.
        curl_multi_perform(multi, &running);
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
            if (msg->msg != CURLMSG_DONE) continue;
            Transfer* t = nullptr;
            // The Transfer pointer stored through CURLOPT_PRIVATE.
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
            const CURLcode result = msg->data.result;
            if (t) endTransfer(t->task->m_id, result, false);
        }

        // An idle time-out: reset by every byte that moves, like the platform's request time-out.
        const double now = secondsNow();
        // The wait never exceeds about one second, so the time-out check runs at least that often.
        double nextDeadline = now + 1.0;
        std::vector<std::uint64_t> expired;
        for (const auto& [id, t] : transfers) {
            // Example: with a 60-second time-out and the last activity at 100 s, a transfer has 30
            // s left at now = 130 s and ends as TimedOut once now reaches 160 s.
            const double deadline = t->lastActivity + timeout;
            if (deadline <= now)
                expired.push_back(id);
            else
                nextDeadline = std::min(nextDeadline, deadline);
        }
        for (auto id : expired) endTransfer(id, CURLE_OPERATION_TIMEDOUT, true);
        // After any expiry the loop runs again at once, without polling.
        if (!expired.empty()) continue;

        long curlWait = -1;
        curl_multi_timeout(multi, &curlWait);
        // The extra millisecond makes the wake-up land after the nearest deadline rather than just
        // before it; curl's own timer may shorten the wait further.
        int waitMs = static_cast<int>(std::max(0.0, (nextDeadline - now) * 1000.0)) + 1;
        if (curlWait >= 0) waitMs = std::min<int>(waitMs, static_cast<int>(curlWait));
        if (transfers.empty()) waitMs = 1000;
        // Returns early on socket activity, or on the curl_multi_wakeup sent by send, cancel,
        // setTimeout or the destructor.
        curl_multi_poll(multi, nullptr, 0, waitMs, nullptr);
    }
}

HttpClient& HttpClient::shared() {
    static HttpClient client;
    return client;
}

HttpClient::HttpClient() : HttpClient(Options{}) {}

HttpClient::HttpClient(Options options) : m_shared(std::make_shared<HttpTask::Shared>()) {
    foundation::RunLoop::main();  // exists before this client, so it outlives it
    ensureCurlInitialised();
    m_shared->weakSelf = m_shared;
    m_shared->timeoutSeconds = options.timeoutSeconds;
    m_shared->maxResponseBytes = options.maxResponseBytes;
    m_shared->multi = curl_multi_init();
    // The worker gets a raw pointer, and the destructor joins it before m_shared can be released.
    m_shared->worker = std::thread([shared = m_shared.get()] { shared->workerLoop(); });
}

HttpClient::~HttpClient() {
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stopping = true;
    }
    m_shared->wake();
    // After the join no thread touches the multi handle, so it can be cleaned up below.
    m_shared->worker.join();
    // Tasks that never reached the worker end like the others.
    cancelAll();
    curl_multi_cleanup(m_shared->multi);
    m_shared->multi = nullptr;
}

std::shared_ptr<HttpTask> HttpClient::send(HttpRequest request, HttpCompletion completion) {
    // The defaults first; the caller's headers replace them by name.
    const ClientInfo info = clientInfo();
    // Example: a caller header "user-agent: X" removes the default User-Agent and is appended in
    // its place; any other caller header is simply appended.
    Headers headers = {{"User-Agent", userAgentHeader(info)},
                       {"Accept-Language", acceptLanguageHeader(info.preferredLanguages)}};
    for (auto& [name, value] : request.headers) {
        std::erase_if(headers, [&](const auto& h) { return sameName(h.first, name); });
        headers.emplace_back(name, value);
    }
    request.headers = std::move(headers);

    // Checked here, before the request is moved into the task.
    const bool valid = parseUrl(request.url).has_value();
    auto task = std::shared_ptr<HttpTask>(new HttpTask(m_shared->nextId++, std::move(request), std::move(completion), m_shared));
    // Counted before the task enters any queue, so the busy notice comes before its completion.
    if (m_shared->active++ == 0) m_shared->activityChanged(true);
    // The token holds no pointer; its deleter decrements active when the last copy goes, and
    // finish arranges for that to happen after the completion has run. Nothing is counted if the
    // client is gone by then.
    task->m_activityToken = std::shared_ptr<void>(nullptr, [weak = std::weak_ptr<HttpTask::Shared>(m_shared)](void*) {
        if (auto shared = weak.lock())
            if (--shared->active == 0) shared->activityChanged(false);
    });
    // Such a task still completes asynchronously on the main thread, and it never enters live or
    // toStart.
    if (!valid || isOffline()) {
        HttpResponse response;
        response.error = valid ? HttpError::Transport : HttpError::InvalidUrl;
        response.errorText = valid ? "the network is cut" : "not an absolute http(s) URL";
        task->finish(std::move(response));
        return task;
    }
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->live.emplace(task->m_id, task);
        m_shared->toStart.push_back(task);
    }
    // Wakes the worker from curl_multi_poll so it picks up the task at once.
    m_shared->wake();
    return task;
}

std::shared_ptr<HttpTask> HttpClient::get(const std::string& url, HttpCompletion completion) {
    HttpRequest request;
    request.url = url;
    return send(std::move(request), std::move(completion));
}

std::shared_ptr<HttpTask> HttpClient::postMultipart(const std::string& url,
                                                    const std::map<std::string, std::string>& fields,
                                                    const std::function<void(MultipartForm&)>& bodyBlock,
                                                    HttpCompletion completion) {
    MultipartForm form;
    for (const auto& [name, value] : fields) form.appendText(name, value);  // std::map: ascending byte order
    // The block runs after the fields, so the parts it adds follow theirs in the body.
    if (bodyBlock) bodyBlock(form);
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    // The Content-Type comes from the form, matching the body it encodes; send then adds the
    // default headers around it.
    request.headers = {{"Content-Type", form.contentType()}};
    request.body = form.encode();
    return send(std::move(request), std::move(completion));
}

namespace {
// One flag for every client in the process. It is read only when a request is sent, so transfers
// already running go on.
std::atomic<bool> g_offline{false};
}  // namespace

void HttpClient::setOffline(bool offline) { g_offline = offline; }

bool HttpClient::isOffline() { return g_offline.load(); }

void HttpClient::cancelAll() {
    std::vector<std::shared_ptr<HttpTask>> running;
    {
        std::lock_guard lock(m_shared->mutex);
        // Tasks are collected under the lock and cancelled after it is released, because cancel
        // takes the same mutex through finish.
        for (const auto& [id, weak] : m_shared->live)
            if (auto task = weak.lock()) running.push_back(std::move(task));
    }
    for (auto& task : running) task->cancel();
}

std::size_t HttpClient::activeCount() const { return m_shared->active.load(); }

void HttpClient::setActivityHandler(std::function<void(bool busy)> handler) {
    m_shared->activityHandler = std::move(handler);
}

void HttpClient::setTimeout(double seconds) {
    {
        std::lock_guard lock(m_shared->mutex);
        // The worker reads the new value on its next round and recomputes each deadline from that
        // transfer's last activity, so running transfers get the new time-out too.
        m_shared->timeoutSeconds = seconds;
    }
    m_shared->wake();
}

double HttpClient::timeout() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->timeoutSeconds;
}

void HttpClient::setClientInfoProvider(std::shared_ptr<const ClientInfoProvider> provider) {
    std::lock_guard lock(m_shared->mutex);
    m_shared->provider = std::move(provider);
}

ClientInfo HttpClient::clientInfo() const {
    std::shared_ptr<const ClientInfoProvider> provider;
    {
        std::lock_guard lock(m_shared->mutex);
        // The provider is copied out so that its clientInfo runs without the lock held.
        provider = m_shared->provider;
    }
    return provider ? provider->clientInfo() : defaultClientInfo();
}

}  // namespace net
