#pragma once
// A view that tracks a touch and sends actions for control events (touch up inside, value
// changed...). Targets are held weakly.
#include <memory>

#include "ui/View.h"

namespace ui {

namespace ControlEvent {
inline constexpr unsigned TouchDown = 1u << 0;
inline constexpr unsigned TouchDragInside = 1u << 2;
inline constexpr unsigned TouchDragOutside = 1u << 3;
inline constexpr unsigned TouchDragEnter = 1u << 4;
inline constexpr unsigned TouchDragExit = 1u << 5;
inline constexpr unsigned TouchUpInside = 1u << 6;
inline constexpr unsigned TouchUpOutside = 1u << 7;
inline constexpr unsigned TouchCancel = 1u << 8;
inline constexpr unsigned ValueChanged = 1u << 12;
inline constexpr unsigned AllTouchEvents = 0x0FFFu;
inline constexpr unsigned AllEvents = 0xFFFFFFFFu;
}  // namespace ControlEvent

namespace ControlState {
inline constexpr unsigned Normal = 0;
inline constexpr unsigned Highlighted = 1u << 0;
inline constexpr unsigned Disabled = 1u << 1;
inline constexpr unsigned Selected = 1u << 2;
}  // namespace ControlState

enum class ContentHorizontalAlignment { Center, Left, Right, Fill };
enum class ContentVerticalAlignment { Center, Top, Bottom, Fill };

class Control : public View {
public:
    explicit Control(const Rect& frame = {});

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);
    // ControlState bits.
    unsigned state() const;

    ContentHorizontalAlignment contentHorizontalAlignment() const { return m_hAlign; }
    void setContentHorizontalAlignment(ContentHorizontalAlignment alignment);
    ContentVerticalAlignment contentVerticalAlignment() const { return m_vAlign; }
    void setContentVerticalAlignment(ContentVerticalAlignment alignment);

    // events: ControlEvent bits.
    void addTarget(TargetAction action, unsigned events);
    // Every pair of this receiver (all receivers when null) for the events.
    void removeTarget(const void* target, unsigned events = ControlEvent::AllEvents);
    void removeAllTargets() { m_actions.clear(); }
    // Runs the actions registered for the events, as a touch would.
    void sendActionsForControlEvents(unsigned events);
    const TargetActionList& targetActions() const { return m_actions; }

    // A disabled control takes no touches.
    std::shared_ptr<View> hitTest(Point point) override;
    void touchesBegan(Touch& touch) override;
    void touchesMoved(Touch& touch) override;
    void touchesEnded(Touch& touch) override;
    void touchesCancelled(Touch& touch) override;

protected:
    // A tap that ended inside: buttons send touch-up-inside, a switch also flips.
    virtual void touchUpInside();
    virtual void stateDidChange();
    bool isTouchInside(const Touch& touch) const;

private:
    TargetActionList m_actions;
    bool m_enabled = true;
    bool m_selected = false;
    bool m_highlighted = false;
    bool m_tracking = false;
    bool m_touchInside = false;
    ContentHorizontalAlignment m_hAlign = ContentHorizontalAlignment::Center;
    ContentVerticalAlignment m_vAlign = ContentVerticalAlignment::Center;
};

}  // namespace ui
