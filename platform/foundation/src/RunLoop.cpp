#include "foundation/RunLoop.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "foundation/Log.h"

namespace foundation {

namespace {
// The fire time of the earliest valid timer, or a negative number when there is none.
double earliestFireTime(const std::vector<std::shared_ptr<Timer>>& timers) {
    double earliest = -1;
    for (const auto& t : timers)
        if (t->isValid() && (earliest < 0 || t->fireTime() < earliest)) earliest = t->fireTime();
    return earliest;
}
}  // namespace

double SystemClock::now() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void Timer::invalidate() {
    m_valid = false;
    m_fn = nullptr;  // drops what the block holds at once
}

RunLoop& RunLoop::main() {
    static RunLoop loop;
    return loop;
}

RunLoop::RunLoop() : m_mainThread(std::this_thread::get_id()), m_system(std::make_unique<SystemClock>()) {}

double RunLoop::now() const { return m_manual ? m_manual->now() : m_system->now(); }

bool RunLoop::isMainThread() const { return std::this_thread::get_id() == m_mainThread.load(); }

void RunLoop::requireMainThread(const char* what) const {
    if (isMainThread()) return;
    // The lines logged before it go out first, the reason straight to stderr: a captured or
    // buffered log would lose it with the process.
    flushLog();
    std::fprintf(stderr, "%s called off the main thread\n", what);
    std::abort();
}

void RunLoop::post(std::function<void()> fn) {
    const std::function<void()>* wakeup = nullptr;
    std::uint64_t serial = 0;
    {
        std::lock_guard lock(m_mutex);
        m_posted.push_back(std::move(fn));
        if (m_wakeup) {
            wakeup = m_wakeup.get();
            serial = m_wakeupSerial;
            ++m_wakeupCalls;
        }
    }
    m_cv.notify_all();
    if (!wakeup) return;
    // Called outside the lock, so it may post; counted, so setWakeup can wait it out.
    struct Done {
        RunLoop& loop;
        std::uint64_t serial;
        ~Done() {
            std::lock_guard lock(loop.m_mutex);
            if (serial == loop.m_wakeupSerial) --loop.m_wakeupCalls;
            else if (--loop.m_replacedCalls == 0) loop.m_replacedDone.notify_all();
        }
    } done{*this, serial};
    (*wakeup)();
}

std::shared_ptr<Timer> RunLoop::after(double seconds, std::function<void()> fn) {
    return schedule(seconds, false, std::move(fn));
}

std::shared_ptr<Timer> RunLoop::schedule(double interval, bool repeats, std::function<void()> fn) {
    requireMainThread("RunLoop::after/schedule");
    if (repeats && interval <= 0) interval = 0.0001;  // a repeating timer must make progress
    auto timer = std::shared_ptr<Timer>(
        new Timer(now() + std::max(0.0, interval), interval, repeats, std::move(fn), ++m_timerSeq));
    m_timers.push_back(timer);
    return timer;
}

void RunLoop::clearPending() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(m_mutex);
        dropped.swap(m_posted);
        m_stopped = false;
    }
    for (auto& t : m_timers) t->invalidate();
    m_timers.clear();
}

ManualClock& RunLoop::useManualClock() {
    // Set first: clearing the timers is main-thread work.
    m_mainThread.store(std::this_thread::get_id());
    clearPending();
    m_manual = std::make_unique<ManualClock>();
    return *m_manual;
}

void RunLoop::useSystemClock() {
    requireMainThread("RunLoop::useSystemClock");
    clearPending();
    m_manual.reset();
}

std::size_t RunLoop::drain() {
    requireMainThread("RunLoop::drain");
    std::size_t ran = 0;
    while (std::size_t batch = runQueued()) ran += batch;
    return ran;
}

std::size_t RunLoop::runQueued() {
    // Swap the queue out under the lock and run it outside, so blocks may post again.
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(m_mutex);
        batch.swap(m_posted);
    }
    std::size_t ran = 0;
    while (!batch.empty()) {
        auto fn = std::move(batch.front());
        batch.pop_front();
        if (fn) fn();
        ++ran;
    }
    return ran;
}

bool RunLoop::fireDueTimers(double nowTime, bool drainBetween) {
    // Timers due now, in time order; a pass stops at what was scheduled before it began.
    bool fired = false;
    const std::uint64_t lastSeq = m_timerSeq;
    for (;;) {
        std::shared_ptr<Timer> next;
        for (const auto& t : m_timers) {
            if (!t->m_valid || t->m_fireTime > nowTime || t->m_seq > lastSeq) continue;
            if (!next || t->m_fireTime < next->m_fireTime ||
                (t->m_fireTime == next->m_fireTime && t->m_seq < next->m_seq))
                next = t;
        }
        if (!next) break;
        auto fn = next->m_fn;
        if (next->m_repeats) {
            next->m_fireTime += next->m_interval;
            if (next->m_fireTime <= nowTime && !m_manual) {
                // Fell far behind real time: skip the missed firings rather than burst.
                double behind = nowTime - next->m_fireTime;
                next->m_fireTime += std::ceil(behind / next->m_interval) * next->m_interval;
            }
            next->m_seq = ++m_timerSeq;  // keeps the pass bounded: it is now "newer" than the pass
        } else {
            next->m_valid = false;
            next->m_fn = nullptr;
        }
        if (fn) fn();
        fired = true;
        if (drainBetween) drain();
    }
    std::erase_if(m_timers, [](const std::shared_ptr<Timer>& t) { return !t->m_valid; });
    return fired;
}

void RunLoop::advance(double seconds) {
    if (!m_manual) {
        log("RunLoop::advance needs the manual clock");
        return;
    }
    const double target = m_manual->now() + std::max(0.0, seconds);
    drain();
    for (;;) {
        const double nextFire = earliestFireTime(m_timers);
        if (nextFire < 0 || nextFire > target) break;
        if (nextFire > m_manual->now()) m_manual->set(nextFire);
        fireDueTimers(m_manual->now(), true);
        drain();
    }
    m_manual->set(target);
    drain();
}

double RunLoop::nextTimerDelay() const {
    const double nextFire = earliestFireTime(m_timers);
    return nextFire < 0 ? -1 : std::max(0.0, nextFire - now());
}

bool RunLoop::hasPendingWork() const {
    std::lock_guard lock(m_mutex);
    return !m_posted.empty();
}

void RunLoop::setWakeup(std::function<void()> wakeup) {
    std::unique_ptr<std::function<void()>> replaced;
    {
        std::unique_lock lock(m_mutex);
        replaced = std::move(m_wakeup);
        if (wakeup) m_wakeup = std::make_unique<std::function<void()>>(std::move(wakeup));
        ++m_wakeupSerial;
        m_replacedCalls += std::exchange(m_wakeupCalls, 0);
        m_replacedDone.wait(lock, [this] { return m_replacedCalls == 0; });
    }
    // Destroyed outside the lock: what it captured may post on its way out.
}

bool RunLoop::runOnce(double maxWait) {
    requireMainThread("RunLoop::runOnce");
    // Only what was queued when the turn began: what it posts waits for the next turn, after
    // the frame, as the platform's main queue does.
    bool ran = runQueued() > 0;
    if (!m_manual) ran = fireDueTimers(now(), false) || ran;
    if (ran) return true;
    double wait = maxWait;
    if (!m_manual) {
        double delay = nextTimerDelay();
        if (delay >= 0) wait = std::min(wait, delay);
    }
    if (wait > 0) {
        std::unique_lock lock(m_mutex);
        m_cv.wait_for(lock, std::chrono::duration<double>(wait), [this] { return !m_posted.empty() || m_stopped; });
    }
    ran = runQueued() > 0;
    if (!m_manual) ran = fireDueTimers(now(), false) || ran;
    return ran;
}

bool RunLoop::runUntil(const std::function<bool()>& predicate, double timeoutSeconds) {
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(timeoutSeconds));
    while (!predicate()) {
        const double left = duration<double>(deadline - steady_clock::now()).count();
        if (left <= 0) return predicate();
        runOnce(std::min(left, 0.05));
    }
    return true;
}

void RunLoop::run() {
    {
        std::lock_guard lock(m_mutex);
        m_stopped = false;
    }
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopped) break;
        }
        runOnce(0.5);
    }
}

void RunLoop::stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
    }
    m_cv.notify_all();
}

}  // namespace foundation
