#pragma once
// Registers the game screens' layout owners and cell classes (once; later calls do nothing).
namespace GameClasses {
void registerClasses();
}
