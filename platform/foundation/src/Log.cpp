#include "foundation/Log.h"

#include <cstdio>

namespace foundation {

namespace {
std::mutex g_logMutex;
LogCapture* g_capture = nullptr;
int g_batches = 0;
std::string g_batched;
// A backlog past this goes out at once, so a long batch holds little memory.
constexpr std::size_t kBatchBytes = 64 * 1024;

// Called with g_logMutex held.
void writeOut(std::string_view text) {
    if (text.empty()) return;
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}
}  // namespace

LogBatch::LogBatch() {
    std::lock_guard lock(g_logMutex);
    ++g_batches;
}

LogBatch::~LogBatch() {
    std::lock_guard lock(g_logMutex);
    if (--g_batches > 0) return;
    writeOut(g_batched);
    g_batched.clear();
}

void log(std::string_view line) {
    std::lock_guard lock(g_logMutex);
    bool quiet = false;
    for (LogCapture* c = g_capture; c; c = c->m_previous) {
        std::lock_guard captureLock(c->m_mutex);
        c->m_lines.emplace_back(line);
        quiet = quiet || c->m_quiet;
    }
    if (quiet) return;
    if (g_batches > 0) {
        g_batched.append(line).push_back('\n');
        if (g_batched.size() >= kBatchBytes) {
            writeOut(g_batched);
            g_batched.clear();
        }
        return;
    }
    // One write per line: stderr is unbuffered, and a line written in two pieces may be split
    // by another process's output.
    std::string text;
    text.reserve(line.size() + 1);
    text.append(line).push_back('\n');
    writeOut(text);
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
