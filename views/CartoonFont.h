#pragma once
// The game's cartoon type, in which every screen's titles, buttons and notices are set.
#include "ui/Font.h"

inline constexpr const char* kCartoonFamily = "迷你简卡通";

inline ui::Font cartoonFont(double size) { return ui::Font(kCartoonFamily, size); }
