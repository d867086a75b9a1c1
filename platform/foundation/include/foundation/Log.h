#pragma once
// The console log: one function, lines to stderr; tests capture them. Secrets never go here.
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace foundation {

void log(std::string_view line);

// Waits until every line logged so far outside an open batch has reached stderr.
void flushLog();

// While one is alive, the lines logged (from any thread) reach stderr together, in the order they
// were logged, when the last one ends (or a large backlog fills): a burst such as a page of rows
// costs one write, not one per line, made by a thread of its own so that the caller does not wait
// for a slow terminal. Lines logged meanwhile follow it in order. Captures still record each line
// at once. Everything is written before the process exits.
class LogBatch {
public:
    LogBatch();
    ~LogBatch();
    LogBatch(const LogBatch&) = delete;
    LogBatch& operator=(const LogBatch&) = delete;
};

// While alive, every logged line is also recorded here (and still written to stderr unless
// quiet). Thread-safe.
class LogCapture {
public:
    explicit LogCapture(bool quiet = true);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const;
    bool contains(std::string_view text) const;  // any line containing the text
    std::size_t count(std::string_view text) const;
    void clear();

private:
    friend void log(std::string_view);
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
    bool m_quiet;
    LogCapture* m_previous;
};

}  // namespace foundation
