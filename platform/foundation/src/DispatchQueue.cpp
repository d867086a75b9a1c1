/*
 * Runs blocks on a fixed pool of worker threads that share one FIFO queue behind m_mutex. async
 * appends a block and wakes at most one sleeping worker. Each worker runs its block outside the
 * lock and counts it in m_running, which lets waitIdle wait until the queue is empty and no block
 * is running. The destructor sets m_stopping; the workers then drain whatever is still queued,
 * exit, and are joined.
 */
#include "foundation/DispatchQueue.h"

#include <algorithm>

namespace foundation {

DispatchQueue& DispatchQueue::global() {
    // hardware_concurrency may report 0; the clamp keeps the pool between 2 and 4 threads.
    static DispatchQueue queue("global", std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 4));
    return queue;
}

DispatchQueue::DispatchQueue(std::string name, std::size_t threads) : m_name(std::move(name)) {
    // Asking for zero threads still yields one worker, so queued blocks always have somewhere to
    // run.
    for (std::size_t i = 0; i < std::max<std::size_t>(1, threads); ++i)
        m_threads.emplace_back([this] { workerLoop(); });
}

DispatchQueue::~DispatchQueue() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_cv.notify_all();
    // Workers return only once the queue is empty, so the destructor blocks until every queued
    // block has run.
    for (auto& t : m_threads) t.join();
}

void DispatchQueue::async(std::function<void()> work) {
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        m_work.push_back(std::move(work));
        // A wake is a system call: none when every sleeping worker has one coming already (a
        // running worker takes the next block before it sleeps again).
        if (m_sleeping > m_wakesSent) {
            ++m_wakesSent;
            wake = true;
        }
    }
    if (wake) m_cv.notify_one();
}

void DispatchQueue::waitIdle() {
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_work.empty() && m_running == 0; });
}

void DispatchQueue::workerLoop() {
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(m_mutex);
            while (!m_stopping && m_work.empty()) {
                ++m_sleeping;
                m_cv.wait(lock);
                --m_sleeping;
                // Every wakeup, spurious ones included, uses up one sent wake; the guard keeps the
                // count from dropping below zero.
                if (m_wakesSent > 0) --m_wakesSent;
            }
            if (m_work.empty()) return;  // stopping, and everything queued has run
            work = std::move(m_work.front());
            m_work.pop_front();
            ++m_running;
        }
        if (work) work();
        {
            std::lock_guard lock(m_mutex);
            --m_running;
        }
        // Sent after each block; waitIdle re-checks its condition each time.
        m_idle.notify_all();
    }
}

}  // namespace foundation
