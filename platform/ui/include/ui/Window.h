#pragma once
// The window: the root of the view tree on the screen. It holds the root controller and the
// controllers presented over it, dispatches touches (one finger, in window coordinates) to
// views and gesture recognisers, and tells the host whether a new frame is needed.
#include <memory>
#include <vector>

#include "ui/GestureRecognizer.h"
#include "ui/ViewController.h"

namespace ui {

class Window : public View {
public:
    static std::shared_ptr<Window> create(const Rect& frame);
    explicit Window(const Rect& frame);
    ~Window() override;

    const std::shared_ptr<ViewController>& rootViewController() const { return m_root; }
    void setRootViewController(std::shared_ptr<ViewController> controller);
    // Shows the window and makes it the application's key window; the root controller's view
    // loads now and it appears (viewWillAppear now, viewDidAppear on the next turn of the loop).
    void makeKeyAndVisible();
    bool isKeyWindow() const;

    // The controller on top: the last presented one, else the root.
    std::shared_ptr<ViewController> topViewController() const;
    // The controller whose status bar answers apply.
    std::shared_ptr<ViewController> statusBarController() const;

    // Input from the host or a test. Touches that arrive while a touch is already down begin
    // nothing new; a touch is always ended or cancelled before the next begins.
    void sendTouch(TouchPhase phase, Point location);
    void sendTouch(TouchPhase phase, Point location, double timestamp);
    bool isTouchDown() const { return m_touchDown; }
    // While positive, touches are ignored (used during transitions).
    void beginIgnoringInteractionEvents() { ++m_ignoreDepth; }
    void endIgnoringInteractionEvents();
    bool isIgnoringInteractionEvents() const { return m_ignoreDepth > 0; }

    // True when something visible changed since the last frame, or an animation or a spinning
    // indicator needs frames.
    bool needsDisplay() const;
    void didDisplay() { display::clearNeedsDisplay(); }
    bool hasRunningAnimations() const;

private:
    friend class ViewController;
    void addPresentedView(const std::shared_ptr<View>& view);
    void didAddSubview(View& subview) override;
    void cancelTouch();
    void deliverToRecognizers(TouchPhase phase);
    void recognizerChanged(GestureRecognizer& recognizer);

    std::shared_ptr<ViewController> m_root;
    bool m_visible = false;
    int m_ignoreDepth = 0;

    // The touch in progress.
    bool m_touchDown = false;
    Touch m_touch;
    std::shared_ptr<View> m_touchView;
    std::vector<std::shared_ptr<GestureRecognizer>> m_touchRecognizers;
    bool m_touchCancelledForView = false;
};

}  // namespace ui
