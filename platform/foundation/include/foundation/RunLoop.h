#pragma once
// The one main loop: the main queue, delayed work and timers, on a clock that tests drive.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace foundation {

// Monotonic seconds.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;
};

class SystemClock final : public Clock {
public:
    double now() const override;
};

// A clock that moves only when told: RunLoop::advance moves it.
class ManualClock final : public Clock {
public:
    double now() const override { return m_now; }
    void set(double seconds) { m_now = seconds; }

private:
    double m_now = 1000.0;
};

class RunLoop;

// A one-shot or repeating timer on the main loop. Repeating timers add their interval to the
// planned fire time, so they do not drift. An invalidated timer never fires again.
class Timer : public std::enable_shared_from_this<Timer> {
public:
    void invalidate();
    bool isValid() const { return m_valid; }
    double fireTime() const { return m_fireTime; }
    double interval() const { return m_interval; }
    bool repeats() const { return m_repeats; }

private:
    friend class RunLoop;
    Timer(double fireTime, double interval, bool repeats, std::function<void()> fn, std::uint64_t seq)
        : m_fireTime(fireTime), m_interval(interval), m_repeats(repeats), m_fn(std::move(fn)), m_seq(seq) {}
    double m_fireTime;
    double m_interval;
    bool m_repeats;
    bool m_valid = true;
    std::function<void()> m_fn;
    std::uint64_t m_seq;
};

// An object weakly, as its own class, where enable_shared_from_this sits on a base class (views,
// view controllers). Empty when no shared_ptr owns the object.
template <class T>
std::weak_ptr<T> weakOf(T& object) {
    return std::static_pointer_cast<T>(object.weak_from_this().lock());
}

class RunLoop {
public:
    // The main loop; the thread that first calls main() is the main thread (tests and the
    // program both call it from main before any other thread starts).
    static RunLoop& main();

    // The main queue: FIFO, callable from any thread.
    void post(std::function<void()> fn);
    // Perform-after-delay on the main loop. Main thread only; another thread posts instead.
    std::shared_ptr<Timer> after(double seconds, std::function<void()> fn);
    // A timer, repeating or not, on the main loop. Main thread only.
    std::shared_ptr<Timer> schedule(double interval, bool repeats, std::function<void()> fn);

    // The same for a receiver held weakly: the call is dropped when the receiver has gone by the
    // time it would run, so delayed work never reaches a freed object and never keeps one alive.
    template <class T, class Fn>
    void post(std::weak_ptr<T> receiver, Fn fn) {
        post(bindWeak(std::move(receiver), std::move(fn)));
    }
    template <class T, class Fn>
    std::shared_ptr<Timer> after(double seconds, std::weak_ptr<T> receiver, Fn fn) {
        return after(seconds, bindWeak(std::move(receiver), std::move(fn)));
    }
    template <class T, class Fn>
    std::shared_ptr<Timer> schedule(double interval, bool repeats, std::weak_ptr<T> receiver, Fn fn) {
        return schedule(interval, repeats, bindWeak(std::move(receiver), std::move(fn)));
    }

    double now() const;
    bool isMainThread() const;
    // Ends the program with a log line naming `what` when called off the main thread: the
    // main-loop-only state (timers, view trees, layout tables, the store) has no lock.
    void requireMainThread(const char* what) const;

    // Clock selection. useManualClock() gives a fresh manual clock; useSystemClock() restores
    // real time. Both drop every pending timer and posted block (a clean slate for a test).
    // useManualClock() also makes the calling thread the main thread (each test's own).
    ManualClock& useManualClock();
    void useSystemClock();
    bool isManual() const { return m_manual != nullptr; }

    // Manual clock only: moves time forward, firing due timers in time order and running the
    // posted work before, between and after them (all of it, also what that work posts, so a
    // test sees every step settled).
    void advance(double seconds);

    // Runs the posted work that is queued now (and work those blocks post), then returns
    // how many blocks ran.
    std::size_t drain();
    // One turn: the work posted before it began, then due timers (on the system clock); what
    // either posts runs next turn, after the frame. Waits up to maxWait seconds of real time
    // for posted work when nothing is due. Returns true when anything ran.
    bool runOnce(double maxWait);
    // Pumps real I/O completions (and, on the system clock, timers) until the predicate holds
    // or timeoutSeconds of real time pass. The manual clock does not move. Returns the predicate.
    bool runUntil(const std::function<bool()>& predicate, double timeoutSeconds);
    // The program's loop: turns until stop().
    void run();
    void stop();

    // Seconds until the next timer is due, or a negative number when none is scheduled.
    double nextTimerDelay() const;
    bool hasPendingWork() const;
    // Called (from any thread) when work is posted, so a host loop waiting on other events wakes.
    // Once setWakeup returns, the wake-up it replaced is neither running on any thread nor called
    // again, so its owner may tear down what it reaches. A wake-up may post, but must not call
    // setWakeup (it would wait for itself).
    void setWakeup(std::function<void()> wakeup);

private:
    template <class T, class Fn>
    static std::function<void()> bindWeak(std::weak_ptr<T> receiver, Fn fn) {
        return [receiver = std::move(receiver), fn = std::move(fn)]() mutable {
            if (auto strong = receiver.lock()) fn(*strong);
        };
    }

    RunLoop();
    // Fires the timers due at `now`; drainBetween runs all posted work after each one (the
    // manual clock's advance), otherwise what they post waits for the next turn.
    bool fireDueTimers(double now, bool drainBetween);
    // Runs the blocks queued now, not those they post; how many ran.
    std::size_t runQueued();
    void clearPending();

    std::atomic<std::thread::id> m_mainThread;
    std::unique_ptr<SystemClock> m_system;
    std::unique_ptr<ManualClock> m_manual;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_posted;
    // On the heap: a call under way keeps its function while setWakeup swaps in another.
    std::unique_ptr<std::function<void()>> m_wakeup;
    std::uint64_t m_wakeupSerial = 0;  // which wake-up m_wakeup is; bumped by setWakeup
    int m_wakeupCalls = 0;             // calls of m_wakeup under way
    int m_replacedCalls = 0;           // calls of replaced wake-ups still under way
    std::condition_variable m_replacedDone;
    std::vector<std::shared_ptr<Timer>> m_timers;
    std::uint64_t m_timerSeq = 0;
    bool m_stopped = false;
};

}  // namespace foundation
