/*
 * A constraint with an attribute, a constant and an identifier, attached to a view it holds
 * weakly. Changing the constant invalidates the view's stack item and its layout, while toggling
 * active only invalidates the stack item. With no live view the value is just stored.
 */
#include "ui/LayoutConstraint.h"

#include "ui/View.h"

namespace ui {

LayoutConstraint::LayoutConstraint(Attribute attribute, double constant, std::string identifier)
    : m_attribute(attribute), m_constant(constant), m_identifier(std::move(identifier)) {}

std::shared_ptr<LayoutConstraint> LayoutConstraint::create(Attribute attribute, double constant,
                                                           std::string identifier) {
    return std::make_shared<LayoutConstraint>(attribute, constant, std::move(identifier));
}

void LayoutConstraint::setConstant(double constant) {
    m_constant = constant;
    if (auto view = m_view.lock()) {
        view->invalidateStackItem();
        view->setNeedsLayout();
    }
}

void LayoutConstraint::setActive(bool active) {
    m_active = active;
    if (auto view = m_view.lock()) view->invalidateStackItem();
}

}  // namespace ui
