#include "foundation/Log.h"

#include <pthread.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace foundation {

namespace {
std::mutex g_logMutex;
LogCapture* g_capture = nullptr;
int g_batches = 0;
std::string g_batched;
// A backlog past this goes out at once, so a long batch holds little memory.
constexpr std::size_t kBatchBytes = 64 * 1024;

// A batch's text goes to stderr on a thread of its own: a terminal takes a page's lines in
// small pieces (about a millisecond for 30 KB), which the caller should not wait for. While that
// thread runs, every new line queues behind its text, so stderr still sees the lines in order.
std::string g_handedOff;
bool g_writing = false;  // a writer thread is running
bool g_exiting = false;  // the process ends: everything is written at once from here on
std::condition_variable g_progress;
// A stderr that does not drain (a paused terminal, a pipe nobody reads) holds the loggers back
// here rather than growing the queue without end.
constexpr std::size_t kMaxQueued = 1024 * 1024;

void writeOut(std::string_view text) {
    if (text.empty()) return;
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void writerLoop() {
    std::unique_lock lock(g_logMutex);
    while (!g_handedOff.empty()) {
        std::string text = std::move(g_handedOff);
        g_handedOff.clear();
        g_progress.notify_all();
        lock.unlock();
        writeOut(text);
        lock.lock();
    }
    g_writing = false;
    g_progress.notify_all();
}

void flushAtExit() {
    std::unique_lock lock(g_logMutex);
    g_progress.wait(lock, [] { return !g_writing; });
    g_exiting = true;
    // A batch still open (exit called in the middle of one) goes out too.
    writeOut(g_batched);
    g_batched.clear();
}

// A fork copies no writer thread: it waits for the writer to finish, with the lock held across
// it, so that the child starts with nothing queued and the lock free.
void beforeFork() {
    std::unique_lock lock(g_logMutex);
    g_progress.wait(lock, [] { return !g_writing; });
    lock.release();
}
void afterFork() { g_logMutex.unlock(); }

// Called with the lock held: the text joins the writer's queue (starting a writer when none
// runs) and is emptied.
void handOff(std::unique_lock<std::mutex>& lock, std::string& text) {
    if (text.empty()) return;
    if (g_exiting) {
        writeOut(text);
        text.clear();
        return;
    }
    g_handedOff.append(text);
    text.clear();
    if (!g_writing) {
        static const bool flushedAtExit = std::atexit(flushAtExit) == 0 &&
                                          ::pthread_atfork(beforeFork, afterFork, afterFork) == 0;
        if (!flushedAtExit) {
            writeOut(g_handedOff);
            g_handedOff.clear();
            return;
        }
        try {
            std::thread(writerLoop).detach();
            g_writing = true;
        } catch (const std::system_error&) {
            writeOut(g_handedOff);
            g_handedOff.clear();
            return;
        }
    }
    g_progress.wait(lock, [] { return g_handedOff.size() < kMaxQueued; });
}
}  // namespace

LogBatch::LogBatch() {
    std::lock_guard lock(g_logMutex);
    ++g_batches;
}

LogBatch::~LogBatch() {
    std::unique_lock lock(g_logMutex);
    if (--g_batches > 0) return;
    handOff(lock, g_batched);
}

void log(std::string_view line) {
    std::unique_lock lock(g_logMutex);
    bool quiet = false;
    for (LogCapture* c = g_capture; c; c = c->m_previous) {
        std::lock_guard captureLock(c->m_mutex);
        c->m_lines.emplace_back(line);
        quiet = quiet || c->m_quiet;
    }
    if (quiet) return;
    if (g_batches > 0 && !g_exiting) {
        g_batched.append(line).push_back('\n');
        if (g_batched.size() >= kBatchBytes) handOff(lock, g_batched);
        return;
    }
    // One write per line: stderr is unbuffered, and a line written in two pieces may be split
    // by another process's output.
    std::string text;
    text.reserve(line.size() + 1);
    text.append(line).push_back('\n');
    if (g_writing) {
        handOff(lock, text);
        return;
    }
    writeOut(text);
}

void flushLog() {
    std::unique_lock lock(g_logMutex);
    g_progress.wait(lock, [] { return !g_writing; });
}

LogCapture::LogCapture(bool quiet) : m_quiet(quiet) {
    std::lock_guard lock(g_logMutex);
    m_previous = g_capture;
    g_capture = this;
}

LogCapture::~LogCapture() {
    std::lock_guard lock(g_logMutex);
    // Captures end in reverse order of creation; unlink this one wherever it stands.
    for (LogCapture** p = &g_capture; *p; p = &(*p)->m_previous) {
        if (*p == this) {
            *p = m_previous;
            break;
        }
    }
}

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard lock(m_mutex);
    return m_lines;
}

bool LogCapture::contains(std::string_view text) const { return count(text) > 0; }

std::size_t LogCapture::count(std::string_view text) const {
    std::lock_guard lock(m_mutex);
    std::size_t n = 0;
    for (const auto& l : m_lines)
        if (l.find(text) != std::string::npos) ++n;
    return n;
}

void LogCapture::clear() {
    std::lock_guard lock(m_mutex);
    m_lines.clear();
}

}  // namespace foundation
