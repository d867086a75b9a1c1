#pragma once
// The usage-analytics client. It keeps what it would report in memory and in the log; it sends
// nothing anywhere. Main thread only.
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "foundation/Value.h"

namespace services {

class Analytics {
public:
    struct Event {
        std::string name;
        foundation::Value attributes;
        double time = 0;  // on the main loop's clock
    };

    // Events kept; older ones are dropped first.
    static constexpr std::size_t kEventLimit = 500;

    static Analytics& sharedInstance();
    Analytics() = default;

    // Starts the client once per process; later calls are counted and otherwise ignored.
    // An empty channel stands for the default one.
    void start(const std::string& appKey, int reportPolicy, const std::string& channelId = "");
    // Records a named event. Only the name reaches the log: attributes may describe the player.
    void event(const std::string& name, foundation::Value attributes = {});

    bool isStarted() const { return m_started; }
    int startCount() const { return m_startCount; }
    const std::string& appKey() const { return m_appKey; }
    int reportPolicy() const { return m_reportPolicy; }
    const std::string& channelId() const { return m_channelId; }
    std::vector<Event> events() const { return {m_events.begin(), m_events.end()}; }

private:
    bool m_started = false;
    int m_startCount = 0;
    std::string m_appKey;
    int m_reportPolicy = 0;
    std::string m_channelId;
    std::deque<Event> m_events;
};

}  // namespace services
