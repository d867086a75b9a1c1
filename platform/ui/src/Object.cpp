/*
 * Turns runtime type info into readable class names, keeps a list of target–action entries keyed
 * by an event bitmask, and parses hex color strings. Each action entry may hold a weak reference
 * to a target. `add` ignores empty handlers. `remove` clears event bits and drops an entry once it
 * has none left. `send` runs the matching handlers over a copy of the list and skips entries whose
 * target has expired.
 */
#include "ui/Object.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

#include "ui/Geometry.h"

namespace ui {

std::string typeName(const std::type_info& type) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : type.name();
    std::free(demangled);
    return name;
}

std::string Object::className() const {
    return typeName(typeid(*this));
}

void TargetActionList::add(std::weak_ptr<void> target, bool hasTarget, unsigned events, ActionHandler handler,
                           std::string name) {
    if (!handler) return;
    m_entries.push_back({std::move(target), hasTarget, events, std::move(handler), std::move(name)});
}

// A null target matches every entry, so `remove(nullptr, mask)` strips `mask` from all of them.
// For example, an entry with events 0b110 keeps 0b100 after removing 0b010, and is erased once
// 0b100 is removed too.
void TargetActionList::remove(const void* target, unsigned events) {
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        // An entry without a target matches only a null target. An expired target locks to null,
        // so it never equals a non-null `target`.
        bool match = !target || (it->hasTarget && it->target.lock().get() == target);
        if (match) {
            it->events &= ~events;
            if (it->events == 0) {
                it = m_entries.erase(it);
                continue;
            }
        }
        ++it;
    }
}

// Returns how many handlers ran. Entries whose target has expired are skipped and not counted.
int TargetActionList::send(unsigned events, Object* sender) {
    // Copy first: an action may add or remove actions, or release the sender's owner.
    std::vector<Entry> entries = m_entries;
    int ran = 0;
    for (auto& entry : entries) {
        if (!(entry.events & events)) continue;
        if (entry.hasTarget) {
            // Holding the locked pointer keeps the target alive for the whole handler call.
            auto protector = entry.target.lock();
            if (!protector) continue;
            entry.handler(sender);
        } else {
            entry.handler(sender);
        }
        ++ran;
    }
    return ran;
}

// Accepts "#RRGGBB" or "#RRGGBBAA", in either letter case. Alpha stays 255 when absent, and `out`
// is left untouched on failure. For example, "#FF8000" gives 255, 128, 0, 255, which becomes 1.0,
// about 0.502, 0 and 1.0.
bool Color::parseHex(const std::string& text, Color& out) {
    if (text.size() != 7 && text.size() != 9) return false;
    if (text[0] != '#') return false;
    unsigned values[4] = {0, 0, 0, 255};
    // (size - 1) / 2 is 3 for seven characters and 4 for nine, the number of byte pairs to read.
    for (std::size_t i = 0; i < (text.size() - 1) / 2; ++i) {
        unsigned v = 0;
        for (int k = 0; k < 2; ++k) {
            char c = text[1 + i * 2 + k];
            // Each new hex digit shifts the earlier one up a nibble, so "8" then "0" yields 0x80.
            v <<= 4;
            if (c >= '0' && c <= '9') v |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f') v |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= unsigned(c - 'A' + 10);
            else return false;
        }
        values[i] = v;
    }
    out = {values[0] / 255.0, values[1] / 255.0, values[2] / 255.0, values[3] / 255.0};
    return true;
}

}  // namespace ui
