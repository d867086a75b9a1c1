#pragma once
// The common base of everything a layout file can create and an owner can hold as an outlet
// (views, constraints, gesture recognisers, flow layouts), and the target-action mechanism that
// controls and recognisers share.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class Object {
public:
    virtual ~Object() = default;
    // The dynamic type's readable name ("ui::Label", "AnswerCell"): what error messages show.
    std::string className() const;
};

// The readable name of a static type, in the same form as Object::className().
std::string typeName(const std::type_info& type);
template <class T>
std::string typeName() {
    return typeName(typeid(T));
}

// What an action receives: the control or gesture recogniser that sent it.
using ActionHandler = std::function<void(Object* sender)>;

// Target-action pairs. A pair with a target runs only while the target lives, and the target is
// kept alive for the length of the call; a pair without one is a plain callback.
class TargetActionList {
public:
    struct Entry {
        std::weak_ptr<void> target;
        bool hasTarget = false;
        unsigned events = 0;
        ActionHandler handler;
        std::string name;  // for removal by name and for tests; may be empty
    };

    void add(std::weak_ptr<void> target, bool hasTarget, unsigned events, ActionHandler handler, std::string name);
    // Removes every pair whose target is `target` (all pairs when target is null) for the events.
    void remove(const void* target, unsigned events);
    void clear() { m_entries.clear(); }
    // Runs every live pair registered for any of the events; returns how many ran.
    int send(unsigned events, Object* sender);
    bool empty() const { return m_entries.empty(); }
    const std::vector<Entry>& entries() const { return m_entries; }

private:
    std::vector<Entry> m_entries;
};

// One receiver and what to call on it, for addTarget calls:
//   button->addTarget(ui::bind(self, &HomeScreen::openSettings), ui::ControlEvent::TouchUpInside);
// The receiver is held weakly: once it is gone the action does nothing.
struct TargetAction {
    std::weak_ptr<void> target;
    bool hasTarget = false;
    ActionHandler handler;
    std::string name;
};

template <class T, class Base>
TargetAction bind(const std::shared_ptr<T>& receiver, void (Base::*method)(Object*), std::string name = {}) {
    Base* raw = receiver.get();
    return {std::weak_ptr<void>(std::const_pointer_cast<void>(std::static_pointer_cast<const void>(receiver))), true,
            [raw, method](Object* sender) { (raw->*method)(sender); }, std::move(name)};
}

// The same with a callback that already guards its own captures.
inline TargetAction callback(ActionHandler handler, std::string name = {}) {
    return {{}, false, std::move(handler), std::move(name)};
}

}  // namespace ui
