#pragma once
// Gesture recognisers: tap, swipe, pan and screen-edge pan. A recogniser sits on a view and
// sees every touch that begins in that view or its subviews; when it recognises, it sends its
// actions and (by default) the touch is cancelled for the view under it. The window dispatches.
#include <memory>
#include <vector>

#include "ui/View.h"

namespace ui {

class GestureRecognizer;

enum class GestureState { Possible, Began, Changed, Ended, Cancelled, Failed };

// Every question has the recogniser's default answer; override only what you need.
class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) { return true; }
    virtual bool shouldRecognizeSimultaneously(GestureRecognizer& recognizer, GestureRecognizer& other) {
        return false;
    }
    virtual bool shouldReceiveTouch(GestureRecognizer& recognizer, const Touch& touch) { return true; }
};

class GestureRecognizer : public Object, public std::enable_shared_from_this<GestureRecognizer> {
public:
    GestureRecognizer() = default;
    explicit GestureRecognizer(TargetAction action);

    void addTarget(TargetAction action);
    void removeTarget(const void* target);
    const TargetActionList& targetActions() const { return m_actions; }

    GestureState state() const { return m_state; }
    std::shared_ptr<View> view() const { return m_view ? m_view->weak_from_this().lock() : nullptr; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool cancelsTouchesInView() const { return m_cancelsTouches; }
    void setCancelsTouchesInView(bool cancels) { m_cancelsTouches = cancels; }
    std::shared_ptr<GestureRecognizerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<GestureRecognizerDelegate> delegate) { m_delegate = std::move(delegate); }
    // Where the current (or last) touch is, in the view's coordinates (nullptr: the window's).
    Point locationInView(const View* view) const;
    // Continuous gestures report Began, Changed and Ended; discrete ones only Ended.
    virtual bool isContinuous() const { return false; }

    // Fed by the window.
    virtual void touchBegan(const Touch& touch);
    virtual void touchMoved(const Touch& touch);
    virtual void touchEnded(const Touch& touch);
    virtual void touchCancelled(const Touch& touch);
    virtual void reset();

protected:
    // Subclasses move the state; Began, Changed, Ended and Cancelled send the actions
    // (Began/Ended only after the delegate agreed to begin, else the state becomes Failed).
    void setState(GestureState state);
    const Touch& lastTouch() const { return m_touch; }

private:
    friend class View;
    friend class Window;
    TargetActionList m_actions;
    View* m_view = nullptr;  // cleared by the view when it drops the recogniser or is destroyed
    std::weak_ptr<GestureRecognizerDelegate> m_delegate;
    GestureState m_state = GestureState::Possible;
    bool m_enabled = true;
    bool m_cancelsTouches = true;
    bool m_askedToBegin = false;
    Touch m_touch;
};

// A single tap: the finger lifts within 10 points of where it went down.
class TapGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    static std::shared_ptr<TapGestureRecognizer> create(TargetAction action);
    void touchMoved(const Touch& touch) override;
    void touchEnded(const Touch& touch) override;
};

namespace SwipeDirection {
inline constexpr unsigned Right = 1;
inline constexpr unsigned Left = 2;
inline constexpr unsigned Up = 4;
inline constexpr unsigned Down = 8;
}  // namespace SwipeDirection

// A quick stroke of at least 30 points, mostly along one of the allowed directions.
class SwipeGestureRecognizer : public GestureRecognizer {
public:
    explicit SwipeGestureRecognizer(TargetAction action = {}, unsigned direction = SwipeDirection::Right);
    static std::shared_ptr<SwipeGestureRecognizer> create(TargetAction action, unsigned direction);
    unsigned direction() const { return m_direction; }
    void setDirection(unsigned direction) { m_direction = direction; }
    void touchMoved(const Touch& touch) override;
    void touchEnded(const Touch& touch) override;

private:
    bool check(const Touch& touch);
    unsigned m_direction;
};

// A drag: begins after 10 points of movement; reports its translation and velocity.
class PanGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    static std::shared_ptr<PanGestureRecognizer> create(TargetAction action);
    bool isContinuous() const override { return true; }
    Point translationInView(const View* view) const;
    void setTranslation(Point translation, const View* view);
    // Points per second, from the last movements.
    Point velocityInView(const View* view) const;
    void touchBegan(const Touch& touch) override;
    void touchMoved(const Touch& touch) override;
    void touchEnded(const Touch& touch) override;
    void reset() override;

protected:
    // Whether a movement of `delta` (window points) may begin the pan.
    virtual bool shouldStart(const Touch& touch, Point delta) const;

private:
    Point m_origin;
    Point m_velocity;
    Point m_lastLocation;
    double m_lastTime = 0;
};

namespace RectEdge {
inline constexpr unsigned Top = 1;
inline constexpr unsigned Left = 2;
inline constexpr unsigned Bottom = 4;
inline constexpr unsigned Right = 8;
}  // namespace RectEdge

// A pan that starts within 20 points of a window edge and moves away from it.
class ScreenEdgePanGestureRecognizer : public PanGestureRecognizer {
public:
    explicit ScreenEdgePanGestureRecognizer(TargetAction action = {}, unsigned edges = RectEdge::Left);
    static std::shared_ptr<ScreenEdgePanGestureRecognizer> create(TargetAction action, unsigned edges);
    unsigned edges() const { return m_edges; }
    void setEdges(unsigned edges) { m_edges = edges; }
    void touchBegan(const Touch& touch) override;

protected:
    bool shouldStart(const Touch& touch, Point delta) const override;

private:
    unsigned m_edges;
    bool m_fromEdge = false;
};

}  // namespace ui
