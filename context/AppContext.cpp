/*
 * Finds the application delegate as an AppContext, and a window from it, falling back to the key
 * window.
 */
#include "context/AppContext.h"

#include "ui/Application.h"

std::shared_ptr<AppContext> appContext() { return ui::Application::shared().delegateAs<AppContext>(); }

std::shared_ptr<ui::Window> appWindow() {
    if (auto context = appContext()) {
        if (auto window = context->window()) return window;
    }
    return ui::Application::shared().keyWindow();
}
