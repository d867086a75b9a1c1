#pragma once
#include <string>

namespace foundation {
// A random (version 4) UUID as uppercase 8-4-4-4-12 text.
std::string makeUuid();
}  // namespace foundation
