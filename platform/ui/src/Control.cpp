/*
 * Provides the base for touch-driven controls. It tracks enabled, selected and highlighted flags,
 * combines them into a state bitmask, and turns a touch sequence into control events sent to
 * registered targets. touchesBegan starts tracking. Moves report drag enter, exit, inside and
 * outside against the bounds grown by kTouchSlop. Release sends TouchUpInside through
 * touchUpInside, or TouchUpOutside, and cancellation sends TouchCancel. Each real flag change goes
 * through stateDidChange, which redraws.
 */
#include "ui/Control.h"

namespace ui {

namespace {
// How far outside its bounds a finger may stray and still count as inside.
constexpr double kTouchSlop = 20;
}  // namespace

Control::Control(const Rect& frame) : View(frame) {}

void Control::setEnabled(bool enabled) {
    // The setters return early when nothing changes, so stateDidChange and the redraw run only on
    // a real change.
    if (m_enabled == enabled) return;
    m_enabled = enabled;
    stateDidChange();
}

void Control::setSelected(bool selected) {
    if (m_selected == selected) return;
    m_selected = selected;
    stateDidChange();
}

void Control::setHighlighted(bool highlighted) {
    if (m_highlighted == highlighted) return;
    m_highlighted = highlighted;
    stateDidChange();
}

unsigned Control::state() const {
    // Flags are OR'd onto Normal; e.g. a highlighted, selected control reports Normal |
    // Highlighted | Selected.
    unsigned s = ControlState::Normal;
    if (m_highlighted) s |= ControlState::Highlighted;
    if (!m_enabled) s |= ControlState::Disabled;
    if (m_selected) s |= ControlState::Selected;
    return s;
}

void Control::setContentHorizontalAlignment(ContentHorizontalAlignment alignment) {
    m_hAlign = alignment;
    setNeedsLayout();
}

void Control::setContentVerticalAlignment(ContentVerticalAlignment alignment) {
    m_vAlign = alignment;
    setNeedsLayout();
}

void Control::addTarget(TargetAction action, unsigned events) {
    m_actions.add(std::move(action.target), action.hasTarget, events, std::move(action.handler), std::move(action.name));
}

void Control::removeTarget(const void* target, unsigned events) {
    m_actions.remove(target, events);
}

void Control::sendActionsForControlEvents(unsigned events) {
    // Keeps the control alive while handlers run, since a handler may drop the last reference to
    // it.
    auto protector = shared_from_this();
    m_actions.send(events, this);
}

std::shared_ptr<View> Control::hitTest(Point point) {
    // A disabled control and its subviews receive no touches.
    if (!m_enabled) return nullptr;
    return View::hitTest(point);
}

bool Control::isTouchInside(const Touch& touch) const {
    // Negative insets grow the rect: a 100 by 40 control accepts touches anywhere in 140 by 80
    // around the same center.
    return bounds().insetBy(-kTouchSlop, -kTouchSlop).contains(touch.locationIn(this));
}

void Control::touchesBegan(Touch& touch) {
    m_tracking = true;
    m_touchInside = true;
    setHighlighted(true);
    sendActionsForControlEvents(ControlEvent::TouchDown);
}

void Control::touchesMoved(Touch& touch) {
    if (!m_tracking) return;
    bool inside = isTouchInside(touch);
    // Enter and exit fire only when the finger crosses the edge, and always before the continuous
    // inside or outside event.
    if (inside != m_touchInside)
        sendActionsForControlEvents(inside ? ControlEvent::TouchDragEnter : ControlEvent::TouchDragExit);
    m_touchInside = inside;
    setHighlighted(inside);
    sendActionsForControlEvents(inside ? ControlEvent::TouchDragInside : ControlEvent::TouchDragOutside);
}

void Control::touchesEnded(Touch& touch) {
    if (!m_tracking) return;
    auto protector = shared_from_this();
    m_tracking = false;
    bool inside = isTouchInside(touch);
    setHighlighted(false);
    // Only an enabled control whose touch ends within the slop area gets TouchUpInside; every
    // other release counts as outside.
    if (inside && m_enabled) touchUpInside();
    else sendActionsForControlEvents(ControlEvent::TouchUpOutside);
}

void Control::touchesCancelled(Touch& touch) {
    if (!m_tracking) return;
    auto protector = shared_from_this();
    m_tracking = false;
    setHighlighted(false);
    sendActionsForControlEvents(ControlEvent::TouchCancel);
}

void Control::touchUpInside() {
    sendActionsForControlEvents(ControlEvent::TouchUpInside);
}

void Control::stateDidChange() {
    setNeedsDisplay();
}

}  // namespace ui
