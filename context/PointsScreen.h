#pragma once
// A screen that shows the points balance (the game screens). When the balance changes and such a
// screen is on top of the root navigation, the application delegate asks it to reload and redraw.

class PointsScreen {
public:
    virtual ~PointsScreen() = default;
    // Reloads the stored balance and redraws the points line.
    virtual void updateCoins() = 0;
};
