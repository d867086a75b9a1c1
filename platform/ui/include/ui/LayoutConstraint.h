#pragma once
// A named constant on one view that the stack layout reads: the view's height or width, or the
// gap above it in its superview's stack. Changing the constant lays the stack out again.
#include <memory>
#include <string>

#include "ui/Object.h"

namespace ui {

class View;

class LayoutConstraint : public Object {
public:
    enum class Attribute { Height, Width, TopSpacing };

    LayoutConstraint(Attribute attribute, double constant, std::string identifier = {});
    static std::shared_ptr<LayoutConstraint> create(Attribute attribute, double constant,
                                                    std::string identifier = {});

    Attribute attribute() const { return m_attribute; }
    double constant() const { return m_constant; }
    void setConstant(double constant);
    const std::string& identifier() const { return m_identifier; }
    // The view it sizes (set by View::addConstraint).
    std::shared_ptr<View> view() const { return m_view.lock(); }
    bool isActive() const { return m_active; }
    void setActive(bool active);

private:
    friend class View;
    Attribute m_attribute;
    double m_constant;
    std::string m_identifier;
    std::weak_ptr<View> m_view;
    bool m_active = true;
};

}  // namespace ui
