/*
 * Registers the favourites classes once, however many cells and screens call it from their
 * constructors.
 */
#include "screens/favourites/FavouritesClasses.h"

#include <mutex>

#include "screens/favourites/MyCollectCell.h"
#include "screens/favourites/MyCollectScreen.h"

namespace FavouritesClasses {

void registerClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        ui::ViewRegistry::registerClass<MyCollectCell>("MyCollectCell", "TableViewCell");
        ui::ViewRegistry::registerClass<MyCollectCellD>("MyCollectCellD", "TableViewCell");
        ui::NibRegistry::registerOwner("MyCollectVC", [] { return std::make_shared<MyCollectVC>("MyCollectVC"); });
        ui::NibRegistry::registerOwner("MyCollectD", [] { return std::make_shared<MyCollectD>("MyCollectD"); });
        // The two cell layout files get a factory that yields no object, while each screen layout
        // gets a fresh screen built on its own layout name.
        ui::NibRegistry::registerOwner("MyCollectCell", [] { return nullptr; });
        ui::NibRegistry::registerOwner("MyCollectCellD", [] { return nullptr; });
    });
}

}  // namespace FavouritesClasses
