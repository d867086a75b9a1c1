/*
 * Registers both dialog view classes under the base "View", plus factories that build each pop-up
 * owner with an empty frame for its named layout.
 */
#include "views/ViewClasses.h"

#include "ui/LayoutLoader.h"
#include "views/CustomPopView.h"
#include "views/PopView.h"

void registerViewClasses() {
    // The static's initialiser runs only on the first call, and C++ makes it thread-safe, so
    // repeat calls register nothing twice.
    static const bool once = [] {
        ui::ViewRegistry::registerClass<DialogBackdrop>("DialogBackdrop", "View");
        ui::ViewRegistry::registerClass<DialogButtonRow>("DialogButtonRow", "View");
        ui::NibRegistry::registerOwner(CustomPopView::kNibName,
                                       [] { return std::make_shared<CustomPopView>(ui::Rect{}); });
        ui::NibRegistry::registerOwner(PopView::kNibName, [] { return std::make_shared<PopView>(ui::Rect{}); });
        return true;
    }();
    (void)once;
}
