#pragma once
// Observers by notification name; posting runs them synchronously on the calling thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Value.h"

namespace foundation {

struct Notification {
    std::string name;
    Value userInfo;
};

class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;
    using Token = std::uint64_t;

    static NotificationCenter& defaultCenter();

    // An observer that lives until removed.
    Token addObserver(const std::string& name, Handler handler);
    // An observer tied to an owner: dropped once the owner is gone, never called after.
    Token addObserver(const std::string& name, std::weak_ptr<const void> owner, Handler handler);
    void removeObserver(Token token);
    // Whether the observer is still registered (not removed, not reset, its owner alive).
    bool isObserving(Token token) const;
    void post(const std::string& name, Value userInfo = {});
    // Drops every observer (tests).
    void reset();

private:
    struct Entry {
        Token token;
        std::string name;
        bool owned;
        std::weak_ptr<const void> owner;
        Handler handler;
    };
    std::vector<Entry> m_entries;
    Token m_next = 1;
};

}  // namespace foundation
