#pragma once
// A queue of work on threads of its own; results come back with RunLoop::main().post.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace foundation {

class DispatchQueue {
public:
    // The shared pool for work put on a global queue.
    static DispatchQueue& global();

    // A queue with `threads` workers; one worker makes it serial.
    explicit DispatchQueue(std::string name, std::size_t threads = 1);
    ~DispatchQueue();  // finishes queued work, then joins its threads
    DispatchQueue(const DispatchQueue&) = delete;
    DispatchQueue& operator=(const DispatchQueue&) = delete;

    void async(std::function<void()> work);
    // Blocks until every queued block has finished (tests).
    void waitIdle();
    const std::string& name() const { return m_name; }

private:
    void workerLoop();

    std::string m_name;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_work;
    std::size_t m_running = 0;
    std::size_t m_sleeping = 0;   // workers waiting for work
    std::size_t m_wakesSent = 0;  // wakes sent and not yet taken by a waking worker
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

}  // namespace foundation
