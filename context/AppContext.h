#pragma once
// The game's one door to the application delegate: the root navigation controller, the window, the
// tablet flag, the sounds, the points balance and the answer counters, and the background task's
// identifier. The application delegate implements it; everything reaches it through
// ui::Application::shared() (appContext()), never through the delegate's own class, so no screen
// can change the balance or a counter without storing it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ui/NavigationController.h"
#include "ui/Window.h"

class AppContext {
public:
    virtual ~AppContext() = default;

    virtual std::shared_ptr<ui::NavigationController> rootNav() const = 0;
    virtual std::shared_ptr<ui::Window> window() const = 0;
    virtual bool isPad() const = 0;

    // A sound effect from the bundle, unless the player turned effects off. A missing type means "wav".
    virtual void playSound(const std::string& name, const std::optional<std::string>& type = std::nullopt) = 0;

    // Points and counters. Each change is stored before it returns; addCoin and subCoin (which
    // stops at 0) then make a points screen on top redraw its points line.
    virtual std::int32_t hasHowManyCoin() const = 0;
    virtual void setHasHowManyCoin(std::int32_t coins) = 0;
    virtual void addCoin(std::int32_t coin) = 0;
    virtual void subCoin(std::int32_t coin) = 0;
    virtual void addHasWinNum() = 0;
    virtual void addHasFailNum() = 0;
    virtual std::int32_t hasWinNum() const = 0;
    virtual std::int32_t hasFailNum() const = 0;

    // The two audio switches: true while the music, or the effects, are off. Each handle call
    // flips its setting, pauses or resumes its player and stores the setting.
    virtual bool noBackgroundMusic() const = 0;
    virtual bool noSoundMusic() const = 0;
    virtual void handleBackgroundMusic() = 0;
    virtual void handleSoundMusic() = 0;

    // The background task begun at the last entry to the background.
    virtual std::uint64_t userBackgrondTaskIdentifer() const = 0;
    virtual void setUserBackgrondTaskIdentifer(std::uint64_t identifier) = 0;
};

// The application's delegate as an AppContext; nullptr before launch or when it is none.
std::shared_ptr<AppContext> appContext();

// The application delegate's window, else the key window; nullptr when there is neither.
std::shared_ptr<ui::Window> appWindow();
