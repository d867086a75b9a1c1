#pragma once
// The analysis screens' classes as layout files name them, and their layout files' owners.

namespace AnalysisClasses {
// Registers the row cell and the answer column with the view registry and the screens as owners
// of their layout files. Runs once; later calls do nothing.
void registerClasses();
}  // namespace AnalysisClasses
