#pragma once
// The spinning wait indicator: 20 x 20 points (37 x 37 for the large style).
#include <memory>

#include "ui/View.h"

namespace ui {

enum class ActivityIndicatorStyle { WhiteLarge, White, Gray };

class ActivityIndicator : public View {
public:
    static std::shared_ptr<ActivityIndicator> create(ActivityIndicatorStyle style = ActivityIndicatorStyle::White);
    explicit ActivityIndicator(ActivityIndicatorStyle style = ActivityIndicatorStyle::White);

    ActivityIndicatorStyle style() const { return m_style; }
    void setStyle(ActivityIndicatorStyle style);
    Color color() const { return m_color; }
    void setColor(Color color);
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_animating; }
    // Stopped indicators hide themselves (on by default).
    bool hidesWhenStopped() const { return m_hidesWhenStopped; }
    void setHidesWhenStopped(bool hides);
    // The spoke that is brightest now (0..11), from the run loop's clock.
    int phase() const;

    Size sizeThatFits(Size size) const override;

private:
    ActivityIndicatorStyle m_style;
    Color m_color;
    bool m_animating = false;
    bool m_hidesWhenStopped = true;
    double m_startTime = 0;
};

}  // namespace ui
