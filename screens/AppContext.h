#pragma once
// What the shared screens and views need of the application delegate: the root navigation
// controller, the window and the tablet flag. The application delegate implements it; everything
// reaches it through ui::Application::shared(), never through a global of its own.
#include <memory>

#include "ui/NavigationController.h"
#include "ui/Window.h"

class AppContext {
public:
    virtual ~AppContext() = default;
    virtual std::shared_ptr<ui::NavigationController> rootNav() const = 0;
    virtual std::shared_ptr<ui::Window> window() const = 0;
    virtual bool isPad() const = 0;
};

// The application's delegate as an AppContext; nullptr before launch or when it is none.
std::shared_ptr<AppContext> appContext();

// The application delegate's window, else the key window; nullptr when there is neither.
std::shared_ptr<ui::Window> appWindow();
