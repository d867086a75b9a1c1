/*
 * Keeps a list of observers keyed by notification name, each with a token taken from a running
 * counter. An observer may be tied to an owner through a weak_ptr, and it lapses once that owner
 * expires. post removes lapsed entries, takes a snapshot of the matching ones, and calls them in
 * the order they were registered. It skips any observer removed, or any owner expired, by an
 * earlier handler in the same post.
 */
#include "foundation/NotificationCenter.h"

#include <algorithm>

namespace foundation {

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(const std::string& name, Handler handler) {
    // Both overloads draw from m_next, so no two observers share a token.
    const Token token = m_next++;
    m_entries.push_back({token, name, false, {}, std::move(handler)});
    return token;
}

NotificationCenter::Token NotificationCenter::addObserver(const std::string& name, std::weak_ptr<const void> owner,
                                                          Handler handler) {
    const Token token = m_next++;
    m_entries.push_back({token, name, true, std::move(owner), std::move(handler)});
    return token;
}

void NotificationCenter::removeObserver(Token token) {
    std::erase_if(m_entries, [token](const Entry& e) { return e.token == token; });
}

bool NotificationCenter::isObserving(Token token) const {
    // An observer whose owner has expired already reports false, even before the next post removes
    // its entry.
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [token](const Entry& e) { return e.token == token && !(e.owned && e.owner.expired()); });
}

void NotificationCenter::post(const std::string& name, Value userInfo) {
    std::erase_if(m_entries, [](const Entry& e) { return e.owned && e.owner.expired(); });
    // Observers added or removed by a handler take effect from the next post.
    std::vector<Entry> matching;
    for (const auto& e : m_entries)
        if (e.name == name) matching.push_back(e);
    const Notification notification{name, std::move(userInfo)};
    for (const auto& e : matching) {
        // If A and B both match and A's handler removes B, this check skips B.
        const bool stillRegistered =
            std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& x) { return x.token == e.token; });
        if (!stillRegistered) continue;
        std::shared_ptr<const void> keep;  // the owner stays alive while it handles the post
        // Locking the owner keeps it alive during the call; an owner released by an earlier
        // handler is skipped.
        if (e.owned && !(keep = e.owner.lock())) continue;
        e.handler(notification);
    }
}

// m_next is left as it is, so tokens handed out before a reset are never issued again.
void NotificationCenter::reset() { m_entries.clear(); }

}  // namespace foundation
