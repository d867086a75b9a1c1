/*
 * Records analytics through one shared instance: start stores the app key, report policy and
 * channel on its first call and then logs a launch event, while event appends named, timestamped
 * events to a bounded queue.
 */
#include "services/Analytics.h"

#include "foundation/Log.h"
#include "foundation/RunLoop.h"

namespace services {

Analytics& Analytics::sharedInstance() {
    static Analytics instance;
    return instance;
}

void Analytics::start(const std::string& appKey, int reportPolicy, const std::string& channelId) {
    // Every call is counted, even the repeats turned away below.
    ++m_startCount;
    if (m_started) {
        foundation::log("analytics: already started");
        return;
    }
    m_started = true;
    m_appKey = appKey;
    m_reportPolicy = reportPolicy;
    m_channelId = channelId;
    // The key stays out of the log.
    foundation::log("analytics: started, report policy " + std::to_string(reportPolicy) + ", channel " +
                    (channelId.empty() ? std::string("(default)") : channelId) +
                    (appKey.empty() ? ", no app key" : ""));
    event("launch");
}

void Analytics::event(const std::string& name, foundation::Value attributes) {
    // At kEventLimit the oldest event is dropped before the new one is added.
    if (m_events.size() >= kEventLimit) m_events.pop_front();
    m_events.push_back({name, std::move(attributes), foundation::RunLoop::main().now()});
    foundation::log("analytics: event " + name);
}

}  // namespace services
