#pragma once
// The view: a rectangle in its superview with a layer, subviews it owns and a weak link up.
// Views are always held by std::shared_ptr (create them with View::create or make_shared);
// the superview owns its subviews, the superview link is weak.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/Animation.h"
#include "ui/Geometry.h"
#include "ui/Layer.h"
#include "ui/Object.h"

typedef struct _cairo cairo_t;

namespace ui {

class GestureRecognizer;
class LayoutConstraint;
class Window;
class View;

// Which margins and sizes follow the superview when its size changes.
namespace autoresizing {
inline constexpr unsigned None = 0;
inline constexpr unsigned FlexibleLeftMargin = 1 << 0;
inline constexpr unsigned FlexibleWidth = 1 << 1;
inline constexpr unsigned FlexibleRightMargin = 1 << 2;
inline constexpr unsigned FlexibleTopMargin = 1 << 3;
inline constexpr unsigned FlexibleHeight = 1 << 4;
inline constexpr unsigned FlexibleBottomMargin = 1 << 5;
inline constexpr unsigned FlexibleSize = FlexibleWidth | FlexibleHeight;
}  // namespace autoresizing

enum class ContentMode {
    ScaleToFill,
    ScaleAspectFit,
    ScaleAspectFill,
    Center,
    Top,
    Bottom,
    Left,
    Right,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight
};

// The vertical stack layout of a content-sized view (a table header, a cell's content): its
// subviews are placed top to bottom, each `spacing` below the one before (or its own spacing
// before it, or the constant of its "top" constraint), starting `insets.top` down. A child's
// height is its "height" constraint's constant when it has one, else a label's measured text
// height at the label's width, else a nested stack's fitting height, else its frame height.
// Hidden children keep their height. Horizontal places are left to frames and autoresizing.
struct StackLayout {
    bool enabled = false;
    double spacing = 0;
    EdgeInsets insets;
    bool operator==(const StackLayout&) const = default;
};

enum class TouchPhase { Began, Moved, Ended, Cancelled };

// One finger. Locations are in window coordinates; locationIn converts.
struct Touch {
    TouchPhase phase = TouchPhase::Began;
    Point location;
    Point previousLocation;
    Point startLocation;
    double timestamp = 0;
    double startTimestamp = 0;
    std::weak_ptr<View> view;  // the view the touch began in

    Point locationIn(const View* view) const;
    Point previousLocationIn(const View* view) const;
};

// What the renderer draws: the presentation values at a moment.
struct PresentationState {
    Point center;
    Rect bounds;
    Point anchorPoint;
    double alpha = 1;
    Transform transform;
    Color backgroundColor;
};

class View : public Object, public std::enable_shared_from_this<View> {
public:
    static std::shared_ptr<View> create(const Rect& frame = {});
    explicit View(const Rect& frame = {});
    ~View() override;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // Geometry. The frame is in the superview's coordinates; the bounds are the view's own
    // (their origin is what a scroll view's content offset moves). A transform does not
    // change the frame read here: it applies about the anchor point when drawing and hit testing.
    Rect frame() const;
    virtual void setFrame(const Rect& frame);
    Rect bounds() const { return m_bounds; }
    virtual void setBounds(const Rect& bounds);
    Point center() const { return m_center; }
    void setCenter(Point center);
    Transform transform() const { return m_transform; }
    void setTransform(const Transform& transform);
    Layer& layer() { return m_layer; }
    const Layer& layer() const { return m_layer; }

    // Appearance.
    Color backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(Color color);
    double alpha() const { return m_alpha; }
    void setAlpha(double alpha);
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden);
    bool clipsToBounds() const { return m_layer.masksToBounds(); }
    void setClipsToBounds(bool clips) { m_layer.setMasksToBounds(clips); }
    ContentMode contentMode() const { return m_contentMode; }
    void setContentMode(ContentMode mode);
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    bool isUserInteractionEnabled() const { return m_userInteractionEnabled; }
    void setUserInteractionEnabled(bool enabled) { m_userInteractionEnabled = enabled; }
    unsigned autoresizingMask() const { return m_autoresizingMask; }
    void setAutoresizingMask(unsigned mask) { m_autoresizingMask = mask; }
    bool autoresizesSubviews() const { return m_autoresizesSubviews; }
    void setAutoresizesSubviews(bool on) { m_autoresizesSubviews = on; }

    // The hierarchy.
    std::shared_ptr<View> superview() const { return m_superview ? m_superview->weak_from_this().lock() : nullptr; }
    View* superviewPointer() const { return m_superview; }
    const std::vector<std::shared_ptr<View>>& subviews() const { return m_subviews; }
    // Adding a view that has another superview moves it; adding it again puts it on top.
    void addSubview(std::shared_ptr<View> view);
    void insertSubview(std::shared_ptr<View> view, std::size_t index);
    void insertSubviewBelow(std::shared_ptr<View> view, const View& sibling);
    void insertSubviewAbove(std::shared_ptr<View> view, const View& sibling);
    void removeFromSuperview();
    void removeAllSubviews();
    void bringSubviewToFront(const View& view);
    void sendSubviewToBack(const View& view);
    bool isDescendantOf(const View& ancestor) const;  // true for the view itself
    // The first view with the tag in a depth-first search from this view (itself included).
    std::shared_ptr<View> viewWithTag(int tag);
    // The window the view is in, if any.
    Window* window() const;

    // Hooks for subclasses.
    virtual void willMoveToSuperview(View* newSuperview) {}
    virtual void didMoveToSuperview() {}
    virtual void didMoveToWindow() {}
    virtual void didAddSubview(View& subview) {}
    virtual void willRemoveSubview(View& subview) {}
    // Called by a layout file after it has set everything and connected the outlets.
    virtual void awakeFromNib() {}

    // Layout.
    void setNeedsLayout();
    bool needsLayout() const { return m_needsLayout; }
    // Runs layoutSubviews when needed, then does the same down the tree.
    void layoutIfNeeded();
    // Places subviews: the stack layout when set; subclasses place their parts and call this.
    virtual void layoutSubviews();
    virtual Size sizeThatFits(Size size) const { return bounds().size; }
    void sizeToFit();
    // The height this view needs at the width: a stack's laid-out height, else the frame height.
    virtual double fittingHeight(double width);
    const StackLayout& stackLayout() const { return m_stack; }
    void setStackLayout(const StackLayout& stack);
    // The gap above this view in its superview's stack, instead of the stack's spacing.
    std::optional<double> stackSpacingBefore() const { return m_stackSpacingBefore; }
    void setStackSpacingBefore(std::optional<double> spacing);
    // Constraints whose first item is this view (the stack layout reads their constants).
    const std::vector<std::shared_ptr<LayoutConstraint>>& constraints() const { return m_constraints; }
    void addConstraint(std::shared_ptr<LayoutConstraint> constraint);
    std::shared_ptr<LayoutConstraint> constraintWithIdentifier(const std::string& identifier) const;

    // Coordinates (model values; the transform included).
    Point convertPointTo(Point point, const View* view) const;  // nullptr: the window's coordinates
    Point convertPointFrom(Point point, const View* view) const;
    Rect convertRectTo(const Rect& rect, const View* view) const;
    Rect convertRectFrom(const Rect& rect, const View* view) const;

    // Touches. Hit testing skips hidden views, views under alpha 0.01 and views that take no
    // touches, and looks only inside bounds. The touch handlers pass the touch up the chain of
    // superviews unless a subclass handles it.
    virtual std::shared_ptr<View> hitTest(Point point);
    virtual bool pointInside(Point point) const;
    virtual void touchesBegan(Touch& touch);
    virtual void touchesMoved(Touch& touch);
    virtual void touchesEnded(Touch& touch);
    virtual void touchesCancelled(Touch& touch);
    void addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer);
    void removeGestureRecognizer(const GestureRecognizer& recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return m_recognizers; }

    // Drawing. The renderer draws the layer and the built-in kinds; a custom view may draw its
    // own content here, in its bounds' coordinates (points), after its background.
    virtual void drawContent(cairo_t* cr) const {}
    // Marks the screen as needing a new frame, and this view's drawing as changed.
    void setNeedsDisplay();
    // Changes whenever anything this view or a view inside it draws changes, other than where
    // the view itself sits in its superview: a renderer may keep a picture of the subtree while
    // it stays the same (and no animation runs inside it).
    std::uint64_t contentVersion() const { return m_contentVersion; }

    // Animation. The presentation state is what shows now; presentation values equal the model
    // values when nothing runs.
    PresentationState presentation() const;
    double presentationAlpha() const;
    Transform presentationTransform() const;
    Rect presentationFrame() const;
    Rect presentationBounds() const;
    bool hasRunningAnimations() const;
    // Animations run on this view, all of them moving it (its centre) and nothing else.
    bool animatesOnlyPosition() const;
    // Stops this view's animations at their model values (their groups finish with false).
    void removeAllAnimations();

protected:
    // For subclasses whose content depends on the size (tables re-tile on a new size).
    virtual void boundsSizeDidChange(Size oldSize) {}
    // Subclasses whose content changed call this so a stack around them lays out again.
    void invalidateStackItem();
    // This view's drawing changed (and so its superviews'); a new frame is needed.
    void contentChanged();
    // Only where this view sits changed: its superview's drawing.
    void placementChanged();

private:
    friend class Layer;
    friend class LayoutConstraint;
    void setPropertyValue(detail::AnimatedProperty property, const detail::AnimatedValue& from,
                          const detail::AnimatedValue& to);
    detail::AnimatedValue presentationValue(detail::AnimatedProperty property,
                                            const detail::AnimatedValue& model) const;
    void pruneAnimations() const;
    void applyBoundsSize(Size size);
    void resizeSubviews(Size oldSize);
    double runStackLayout();  // the content height
    double stackItemHeight(View& child, double width);
    void moveToWindow(Window* window);

    Layer m_layer;
    Point m_center;
    Rect m_bounds;
    Transform m_transform;
    Color m_backgroundColor = Color::clear();
    double m_alpha = 1;
    bool m_hidden = false;
    ContentMode m_contentMode = ContentMode::ScaleToFill;
    int m_tag = 0;
    bool m_userInteractionEnabled = true;
    unsigned m_autoresizingMask = autoresizing::None;
    bool m_autoresizesSubviews = true;
    bool m_needsLayout = true;
    bool m_inLayout = false;
    StackLayout m_stack;
    std::optional<double> m_stackSpacingBefore;
    // Cleared by the superview when it lets go of this view or is destroyed, so never dangling;
    // a plain pointer so that views can build their subviews in their constructors.
    View* m_superview = nullptr;
    std::vector<std::shared_ptr<View>> m_subviews;
    std::vector<std::shared_ptr<GestureRecognizer>> m_recognizers;
    std::vector<std::shared_ptr<LayoutConstraint>> m_constraints;
    mutable std::vector<detail::PropertyAnimation> m_animations;
    std::uint64_t m_contentVersion;
};

// Screen redraw bookkeeping shared by every view: a change to anything visible marks it.
namespace display {
// Something visible changed that no view was told of: kept pictures of subtrees are all stale.
void setNeedsDisplay();
// A new frame is needed; the views that changed have been told.
void requestFrame();
bool needsDisplay();
void clearNeedsDisplay();
// Moves on with each setNeedsDisplay().
std::uint64_t epoch();
}  // namespace display

}  // namespace ui
