#pragma once
// The favourites lists' classes as layout files name them, and their layout files' owners.

namespace FavouritesClasses {
// Registers the row cells with the view registry and the screens as owners of their layout
// files. Runs once; later calls do nothing.
void registerClasses();
}  // namespace FavouritesClasses
