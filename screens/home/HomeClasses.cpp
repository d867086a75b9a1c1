/*
 * Registers, once per process, the two tile cell classes under the names their layout files use.
 * It also registers factories that make each home screen as the owner of its layout file.
 */
#include "screens/home/HomeClasses.h"

#include <mutex>

#include "screens/home/CategoryCell.h"
#include "screens/home/CategoryCellD.h"
#include "screens/home/HomeD.h"
#include "screens/home/HomeViewController.h"

namespace HomeClasses {

void registerClasses() {
    static std::once_flag once;
    // call_once runs the block a single time, however often or from however many threads
    // registerClasses is called.
    std::call_once(once, [] {
        ui::ViewRegistry::registerClass<CategoryCell>("CategoryCell", "CollectionViewCell");
        ui::ViewRegistry::registerClass<CategoryCellD>("CategoryCellD", "CollectionViewCell");
        // Each screen factory passes the same name as the nib name, so the made screen loads the
        // layout file it owns.
        ui::NibRegistry::registerOwner("HomeViewController",
                                       [] { return std::make_shared<HomeViewController>("HomeViewController"); });
        ui::NibRegistry::registerOwner("HomeD", [] { return std::make_shared<HomeD>("HomeD"); });
        // The tile layout files are registered with factories that return null instead of an owner
        // object.
        ui::NibRegistry::registerOwner("CategoryCell", [] { return nullptr; });
        ui::NibRegistry::registerOwner("CategoryCellD", [] { return nullptr; });
    });
}

}  // namespace HomeClasses
