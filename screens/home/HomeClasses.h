#pragma once
// The home screens' classes as layout files name them, and their layout files' owners.

namespace HomeClasses {
// Registers the tile cells with the view registry and the screens as owners of their layout
// files. Runs once; later calls do nothing.
void registerClasses();
}  // namespace HomeClasses
