#include "foundation/Log.h"

#include <cstdio>

namespace foundation {

namespace {
std::mutex g_logMutex;
LogCapture* g_capture = nullptr;
}  // namespace

void log(std::string_view line) {
    std::lock_guard lock(g_logMutex);
    bool quiet = false;
    for (LogCapture* c = g_capture; c; c = c->m_previous) {
        std::lock_guard captureLock(c->m_mutex);
        c->m_lines.emplace_back(line);
        quiet = quiet || c->m_quiet;
    }
    if (!quiet) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fputc('\n', stderr);
        std::fflush(stderr);
    }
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
