#pragma once
// An on/off switch (51 x 31 points). A tap flips it and sends ValueChanged; setOn does not.
#include <memory>

#include "ui/Control.h"

namespace ui {

class Switch : public Control {
public:
    static std::shared_ptr<Switch> create(const Rect& frame = {});
    explicit Switch(const Rect& frame = {});

    bool isOn() const { return m_on; }
    void setOn(bool on, bool animated = false);
    Color onTintColor() const { return m_onTint; }
    void setOnTintColor(Color color);
    // How far the thumb is toward "on" at this moment (0..1), for drawing.
    double thumbPosition() const;

    Size sizeThatFits(Size size) const override { return {51, 31}; }

protected:
    void touchUpInside() override;

private:
    bool m_on = false;
    Color m_onTint = Color::rgb255(76, 217, 100);
    double m_changeTime = -1;
};

}  // namespace ui
