#pragma once
// A view that shows part of a larger content: the content offset is the bounds' origin.
// A drag scrolls it (clamped to the content, with a short glide after a flick); a drag that
// scrolls cancels the touch for the content below the finger.
#include <memory>

#include "ui/GestureRecognizer.h"
#include "foundation/RunLoop.h"

namespace ui {

class ScrollView;

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView& scrollView) {}
    virtual void scrollViewWillBeginDragging(ScrollView& scrollView) {}
    virtual void scrollViewDidEndDragging(ScrollView& scrollView, bool willDecelerate) {}
    virtual void scrollViewDidEndDecelerating(ScrollView& scrollView) {}
    virtual void scrollViewDidEndScrollingAnimation(ScrollView& scrollView) {}
};

class ScrollView : public View {
public:
    static std::shared_ptr<ScrollView> create(const Rect& frame = {});
    explicit ScrollView(const Rect& frame = {});
    ~ScrollView() override;

    Size contentSize() const { return m_contentSize; }
    void setContentSize(Size size);
    Point contentOffset() const { return bounds().origin; }
    // Animated: glides there over 0.3 s, telling the delegate at each step and at the end.
    void setContentOffset(Point offset, bool animated = false);
    EdgeInsets contentInset() const { return m_contentInset; }
    void setContentInset(EdgeInsets insets);
    // The offsets a drag may reach.
    Point minimumContentOffset() const;
    Point maximumContentOffset() const;
    void scrollRectToVisible(const Rect& rect, bool animated);

    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool enabled);
    // Drags past the ends are allowed (and spring back) only when this is on.
    bool bounces() const { return m_bounces; }
    void setBounces(bool bounces) { m_bounces = bounces; }
    bool alwaysBounceVertical() const { return m_alwaysBounceVertical; }
    void setAlwaysBounceVertical(bool on) { m_alwaysBounceVertical = on; }
    bool showsVerticalScrollIndicator() const { return m_showsVertical; }
    void setShowsVerticalScrollIndicator(bool shows) { m_showsVertical = shows; }
    bool showsHorizontalScrollIndicator() const { return m_showsHorizontal; }
    void setShowsHorizontalScrollIndicator(bool shows) { m_showsHorizontal = shows; }
    bool isPagingEnabled() const { return m_paging; }
    void setPagingEnabled(bool paging) { m_paging = paging; }

    bool isDragging() const { return m_dragging; }
    bool isDecelerating() const { return m_gliding; }
    // The scroll view's own pan.
    const std::shared_ptr<PanGestureRecognizer>& panGestureRecognizer() const { return m_pan; }

    std::shared_ptr<ScrollViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<ScrollViewDelegate> delegate) { m_delegate = std::move(delegate); }

    bool canScrollVertically() const;
    bool canScrollHorizontally() const;

    void setBounds(const Rect& bounds) override;

protected:
    // Called whenever the offset changed (tables and collections tile their cells here).
    virtual void contentOffsetDidChange();

private:
    void onPan(Object* sender);
    void glideTo(Point target, bool deceleration);
    void stopGlide();
    void glideStep();
    Point clampedOffset(Point offset) const;

    Size m_contentSize;
    EdgeInsets m_contentInset;
    bool m_scrollEnabled = true;
    bool m_bounces = true;
    bool m_alwaysBounceVertical = false;
    bool m_showsVertical = true;
    bool m_showsHorizontal = true;
    bool m_paging = false;
    bool m_dragging = false;
    bool m_gliding = false;
    bool m_glideIsDeceleration = false;
    Point m_dragStartOffset;
    Point m_glideFrom;
    Point m_glideTo;
    double m_glideStart = 0;
    double m_glideDuration = 0;
    std::shared_ptr<foundation::Timer> m_glideTimer;
    std::shared_ptr<PanGestureRecognizer> m_pan;
    std::weak_ptr<ScrollViewDelegate> m_delegate;
};

}  // namespace ui
