#include <atomic>
#include <future>
#include <latch>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/DispatchQueue.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "support/TestEnvironment.h"

using foundation::RunLoop;

class RunLoopTest : public testsupport::EnvironmentTest {};

TEST_F(RunLoopTest, TimersFireInTimeOrderOnTheManualClock) {
    auto& loop = RunLoop::main();
    std::vector<std::string> fired;
    loop.after(2.0, [&] { fired.push_back("2s"); });
    loop.after(0.3, [&] {
        fired.push_back("0.3s");
        loop.after(0.2, [&] { fired.push_back("0.5s nested"); });
    });
    auto cancelled = loop.after(1.0, [&] { fired.push_back("cancelled"); });
    cancelled->invalidate();
    loop.advance(0.29);
    EXPECT_TRUE(fired.empty());
    loop.advance(10);
    EXPECT_EQ(fired, (std::vector<std::string>{"0.3s", "0.5s nested", "2s"}));
    EXPECT_FALSE(cancelled->isValid());
}

TEST_F(RunLoopTest, RepeatingTimerKeepsItsCadenceAndStopsWhenInvalidated) {
    auto& loop = RunLoop::main();
    std::vector<double> times;
    std::shared_ptr<foundation::Timer> timer;
    timer = loop.schedule(30, true, [&] {
        times.push_back(loop.now());
        if (times.size() == 3) timer->invalidate();
    });
    const double start = loop.now();
    loop.advance(200);
    ASSERT_EQ(times.size(), 3u);
    for (std::size_t i = 0; i < times.size(); ++i) EXPECT_DOUBLE_EQ(times[i] - start, 30.0 * (i + 1));
}

TEST_F(RunLoopTest, PostedWorkFromOtherThreadsRunsOnTheMainLoopInOrder) {
    auto& loop = RunLoop::main();
    std::vector<int> order;
    std::atomic<int> posted{0};
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i) {
            loop.post([&order, i, &loop] {
                EXPECT_TRUE(loop.isMainThread());
                order.push_back(i);
            });
            ++posted;
        }
    });
    worker.join();
    EXPECT_TRUE(order.empty());  // nothing runs until the loop turns
    EXPECT_TRUE(loop.runUntil([&] { return order.size() == 100; }, 5));
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
}

// The host tears down what its wake-up reaches (SDL's event queue) as soon as it has cleared it:
// a call still under way on another thread must be over by then. The wake-up posts, as one may.
TEST_F(RunLoopTest, ClearingTheWakeupWaitsOutACallUnderWay) {
    auto& loop = RunLoop::main();
    std::latch inWakeup(1);
    std::latch letGo(1);
    std::atomic<int> calls{0};
    std::atomic<bool> callOver{false};
    loop.setWakeup([&] {
        if (calls.fetch_add(1) > 0) return;
        loop.post([] {});
        inWakeup.count_down();
        letGo.wait();
        callOver = true;
    });
    std::thread poster([&] { loop.post([] {}); });
    inWakeup.wait();
    auto cleared = std::async(std::launch::async, [&] {
        loop.setWakeup({});
        return callOver.load();
    });
    // Time for a setWakeup that does not wait to return while the call is held.
    cleared.wait_for(std::chrono::milliseconds(100));
    letGo.count_down();
    EXPECT_TRUE(cleared.get()) << "setWakeup returned while the wake-up it replaced still ran";
    poster.join();
    loop.post([] {});
    EXPECT_EQ(calls.load(), 2) << "the cleared wake-up was called again";
    loop.drain();
}

// A turn runs what was queued when it began; what that work posts waits for the next turn (and
// a frame drawn between them). drain() runs until nothing is left.
TEST_F(RunLoopTest, ATurnRunsWhatWasQueuedBeforeItAndDrainRunsEverything) {
    auto& loop = RunLoop::main();
    std::vector<std::string> ran;
    loop.post([&] {
        ran.push_back("first");
        loop.post([&] {
            ran.push_back("posted by first");
            loop.post([&] { ran.push_back("posted by that"); });
        });
    });
    loop.post([&] { ran.push_back("second"); });
    EXPECT_TRUE(loop.runOnce(0));
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
    EXPECT_TRUE(loop.runOnce(0));
    EXPECT_EQ(ran.back(), "posted by first");
    EXPECT_EQ(loop.drain(), 1u);
    EXPECT_EQ(ran.back(), "posted by that");
    EXPECT_FALSE(loop.runOnce(0));
}

// On the real clock a timer's posted work waits for the next turn, as posted work does, so the
// frame between turns is never held back by what the timers queued.
TEST_F(RunLoopTest, WorkPostedByATimerRunsNextTurnOnTheSystemClock) {
    auto& loop = RunLoop::main();
    loop.useSystemClock();
    std::vector<std::string> ran;
    loop.after(0, [&] {
        ran.push_back("timer A");
        loop.post([&] { ran.push_back("posted by A"); });
    });
    loop.after(0, [&] { ran.push_back("timer B"); });
    EXPECT_TRUE(loop.runOnce(0));
    EXPECT_EQ(ran, (std::vector<std::string>{"timer A", "timer B"}));
    EXPECT_TRUE(loop.runOnce(0));
    EXPECT_EQ(ran.back(), "posted by A");
}

// Timers, the drain and the turn have no lock: off the main thread they end the program at once
// rather than race.
TEST_F(RunLoopTest, MainLoopOnlyCallsFromAnotherThreadEndTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto fromAnotherThread = [](auto fn) { std::thread(fn).join(); };
    EXPECT_DEATH(fromAnotherThread([] { RunLoop::main().after(1, [] {}); }), "off the main thread");
    EXPECT_DEATH(fromAnotherThread([] { RunLoop::main().drain(); }), "off the main thread");
    // Posting is what other threads do.
    std::atomic<bool> ran = false;
    fromAnotherThread([&] { RunLoop::main().post([&] { ran = true; }); });
    RunLoop::main().drain();
    EXPECT_TRUE(ran);
}

TEST_F(RunLoopTest, GlobalQueueResultsComeBackThroughTheMainQueue) {
    auto& loop = RunLoop::main();
    bool done = false;
    foundation::DispatchQueue::global().async([&] {
        EXPECT_FALSE(loop.isMainThread());
        loop.post([&] { done = loop.isMainThread(); });
    });
    EXPECT_TRUE(loop.runUntil([&] { return done; }, 5));
}

// Workers are woken only when one sleeps with no wake on its way: however blocks arrive (in
// bursts, or one at a time so the workers fall asleep between them), none is left waiting.
TEST_F(RunLoopTest, QueuedWorkAlwaysRunsWhateverTheTimingOfItsArrival) {
    for (std::size_t workers : {1u, 3u}) {
        foundation::DispatchQueue queue("test", workers);
        std::atomic<int> ran{0};
        std::vector<std::thread> producers;
        for (int p = 0; p < 4; ++p)
            producers.emplace_back([&, p] {
                for (int i = 0; i < 400; ++i) {
                    queue.async([&] { ran.fetch_add(1); });
                    if ((i + p) % 50 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
            });
        for (auto& t : producers) t.join();
        auto idle = std::async(std::launch::async, [&] { queue.waitIdle(); });
        ASSERT_EQ(idle.wait_for(std::chrono::seconds(10)), std::future_status::ready) << workers << " workers";
        EXPECT_EQ(ran.load(), 1600) << workers << " workers";
    }
}

TEST_F(RunLoopTest, ObserversTiedToAnOwnerStopWithIt) {
    auto& center = foundation::NotificationCenter::defaultCenter();
    int calls = 0;
    auto owner = std::make_shared<int>(1);
    center.addObserver("ping", owner, [&](const foundation::Notification&) { ++calls; });
    auto token = center.addObserver("ping", [&](const foundation::Notification& n) { calls += n.userInfo.asInt(); });
    center.post("ping", 10);
    EXPECT_EQ(calls, 11);
    EXPECT_TRUE(center.isObserving(token));
    owner.reset();
    center.removeObserver(token);
    EXPECT_FALSE(center.isObserving(token));
    center.post("ping", 10);
    EXPECT_EQ(calls, 11);
}

TEST_F(RunLoopTest, WeakReceiverCallsAreDroppedOnceTheReceiverIsGone) {
    auto& loop = RunLoop::main();
    struct Receiver {
        std::vector<std::string> calls;
    };
    auto kept = std::make_shared<Receiver>();
    auto gone = std::make_shared<Receiver>();
    std::weak_ptr<Receiver> goneWeak = gone;
    loop.post(std::weak_ptr<Receiver>(kept), [](Receiver& r) { r.calls.push_back("posted"); });
    loop.after(0.3, std::weak_ptr<Receiver>(kept), [](Receiver& r) { r.calls.push_back("after"); });
    loop.post(goneWeak, [](Receiver& r) { r.calls.push_back("never"); });
    loop.after(0.3, goneWeak, [](Receiver& r) { r.calls.push_back("never"); });
    auto ticks = loop.schedule(1.0, true, std::weak_ptr<Receiver>(kept), [](Receiver& r) { r.calls.push_back("tick"); });
    gone.reset();
    EXPECT_TRUE(goneWeak.expired()) << "a pending call must not keep its receiver alive";
    loop.advance(2.5);
    ticks->invalidate();
    EXPECT_EQ(kept->calls, (std::vector<std::string>{"posted", "after", "tick", "tick"}));
}
