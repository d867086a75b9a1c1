#pragma once
// The scenario harness: the real game (AppDelegate through ui::Application) on the manual clock,
// in a fresh temporary home, on a phone or tablet profile, talking to a local puzzle server on a
// free port. A test launches it, finds views by outlet name, text or tag, taps and swipes, presses
// dialog and alert buttons, moves time on, waits for the server's answers, and reads what the
// game kept: user defaults, the encrypted store, what the server received, the sounds played.
//
//   testsupport::AppHarness app;               // phone, small puzzle data, launched
//   app.waitForNetwork();                      // the category list has arrived
//   auto home = app.top<HomeViewController>();
//   app.tap(app.cellAt(*home->myCollectionView(), 0));
//   app.settle();                              // the push has slid in
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Value.h"
#include "media/AudioEngine.h"
#include "puzzleserver/PuzzleServer.h"
#include "support/PuzzleServerFixture.h"
#include "support/TestEnvironment.h"
#include "ui/Button.h"
#include "ui/CollectionView.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

#include "app/AppDelegate.h"

namespace testsupport {

// The two families of screens, each on its usual device.
struct DeviceFamily {
    std::string device;
    bool tablet;
};
inline const DeviceFamily kPhoneAndTablet[] = {{"phone", false}, {"tablet", true}};

class AppHarness {
public:
    struct Options {
        // A device profile of ui::DeviceProfile::named: "phone", "tablet", "tablet7", ...
        std::string device = "phone";
        // What the server hands out; nothing: smallPuzzleData().
        std::optional<puzzleserver::PuzzleData> data;
        // Launch in the constructor; otherwise call launch() (after preparing defaults, faults...).
        bool launch = true;
        foundation::Value launchOptions;
        // The network as the reachability monitor reports it; nothing: not reported (unknown,
        // which counts as unreachable).
        std::optional<bool> networkReachable = true;
    };

    // Options for a game that a test launches itself, after preparing defaults, clock or faults.
    static Options notLaunched(std::string device = "phone", std::optional<bool> networkReachable = true);
    // Options for a game launched at once on the device, with the reachable network.
    static Options launchedOn(std::string device) {
        Options options;
        options.device = std::move(device);
        return options;
    }

    AppHarness();
    explicit AppHarness(Options options);
    ~AppHarness();
    AppHarness(const AppHarness&) = delete;
    AppHarness& operator=(const AppHarness&) = delete;

    // ---- the world ----
    const std::filesystem::path& home() const { return m_env.home(); }
    PuzzleServerFixture& serverFixture() { return *m_server; }
    puzzleserver::PuzzleServer& server() { return m_server->server(); }
    // Points the game at an address where nothing listens, so every request fails to connect
    // (the server itself keeps running for pictures and checks).
    void pointGameAtNoServer();
    // Reachability as the monitor reports it (forced); nothing lets the monitor measure.
    void setNetworkReachable(std::optional<bool> reachable);
    // Makes the calendar's "now" this moment, running on with the manual clock from here.
    void setWallClock(foundation::Date date);
    void setWallClock(int year, int month, int day, int hour = 12, int minute = 0, int second = 0);

    // ---- life cycle ----
    // Launches the game with a new AppDelegate: didFinishLaunching, then didBecomeActive, then
    // the posted work of that turn.
    void launch(const foundation::Value& launchOptions = {});
    // Ends the game as a phone ends a process (resign active, background, terminate), then
    // launches a new one in the same home: user defaults are read again from their file.
    void restart(const foundation::Value& launchOptions = {});
    // Ends it without launching again.
    void terminate();
    bool isLaunched() const { return m_delegate != nullptr; }

    void resignActive();
    void becomeActive();
    // Home button and back: resign, background / foreground, active.
    void moveToBackground();
    void returnToForeground();

    std::shared_ptr<AppDelegate> app() const { return m_delegate; }
    std::shared_ptr<ui::Window> window() const;
    std::shared_ptr<ui::NavigationController> rootNav() const;
    // The top screen of the root navigation (not what it presents).
    std::shared_ptr<ui::ViewController> topScreen() const;
    // What shows: a presented controller, else the top screen.
    std::shared_ptr<ui::ViewController> visibleController() const;
    template <class T>
    std::shared_ptr<T> top() const {
        return std::dynamic_pointer_cast<T>(topScreen());
    }
    std::size_t stackDepth() const;

    // ---- time ----
    // Moves the manual clock on, firing timers and running posted work.
    void advance(double seconds);
    // Runs the work posted so far.
    void drain();
    // Lets transitions and short animations finish (advances the clock by `seconds`), once a
    // store opening under way has handed its store over.
    void settle(double seconds = 0.5);
    // Pumps real completions (the clock stands still) until the store that a game screen opens
    // on a worker is ready and the screen has been told.
    bool waitForStoreOpening(double timeoutSeconds = 10);
    // Pumps real I/O completions (the clock stands still) until the predicate holds.
    bool pumpUntil(const std::function<bool()>& predicate, double timeoutSeconds = 10);
    // Until no request of the server client is outstanding (their completions have run), after
    // any store opening under way.
    bool waitForNetwork(double timeoutSeconds = 10);
    // Until the server has answered `count` requests to the endpoint in total, then until the
    // game's client is idle.
    bool waitForRequests(puzzleserver::Endpoint endpoint, std::size_t count, double timeoutSeconds = 10);

    // ---- views ----
    // What the owner's outlet of that name holds now (a screen's view is loaded first); nullptr
    // when the owner declares no such outlet or it is empty.
    std::shared_ptr<ui::Object> outlet(ui::NibOwner& owner, const std::string& outletName) const;
    template <class T>
    std::shared_ptr<T> outlet(ui::NibOwner& owner, const std::string& outletName) const {
        return std::dynamic_pointer_cast<T>(outlet(owner, outletName));
    }

    // Searches the window (or `root`), depth first, visible views only unless said otherwise.
    std::shared_ptr<ui::View> viewWithTag(int tag, ui::View* root = nullptr) const;
    std::shared_ptr<ui::Label> labelWithText(const std::string& text, ui::View* root = nullptr) const;
    std::shared_ptr<ui::Button> buttonWithTitle(const std::string& title, ui::View* root = nullptr) const;
    // Every visible label's text and button's title, in drawing order.
    std::vector<std::string> visibleTexts(ui::View* root = nullptr) const;
    bool showsText(const std::string& text) const { return labelWithText(text) != nullptr; }
    // The toast's message while the toast is on screen; empty otherwise.
    std::string toastMessage() const;
    // The wait spinner is on screen.
    bool isWaitSpinnerShown() const;
    // The control whose layout-file action (or target-action name) is `action`.
    std::shared_ptr<ui::Control> controlWithAction(const std::string& action, ui::View* root = nullptr) const;
    // In the window, not hidden, not transparent, up to the window; and inside the screen.
    bool isOnScreen(const ui::View& view) const;
    template <class T>
    std::vector<std::shared_ptr<T>> viewsOfType(ui::View* root = nullptr, bool visibleOnly = true) const {
        std::vector<std::shared_ptr<T>> out;
        forEachView(root, visibleOnly, [&](const std::shared_ptr<ui::View>& v) {
            if (auto typed = std::dynamic_pointer_cast<T>(v)) out.push_back(typed);
        });
        return out;
    }

    // Grid and table cells, laid out first so the visible ones exist.
    std::shared_ptr<ui::CollectionViewCell> cellAt(ui::CollectionView& grid, int item, int section = 0) const;
    std::shared_ptr<ui::TableViewCell> rowAt(ui::TableView& table, int row, int section = 0) const;

    // ---- input (the finger, through the window) ----
    // A tap in the middle of the view; then the posted work runs. False when the view is not on
    // screen (nothing is touched then).
    bool tap(const std::shared_ptr<ui::View>& view);
    void tapAt(ui::Point windowPoint);
    // A quick horizontal stroke of `distance` points across the view's middle.
    enum class Direction { Left, Right, Up, Down };
    bool swipe(const std::shared_ptr<ui::View>& view, Direction direction, double distance = 120);
    // Taps the visible button with the title (the topmost one: dialogs and alerts come last).
    bool pressButton(const std::string& title);
    // Presses a button of the visible system alert (ui::AlertView) by title.
    bool pressAlertButton(const std::string& title);
    std::vector<std::string> visibleAlertTitles() const;

    // ---- what the game kept ----
    foundation::Value defaultsValue(const std::string& key) const;
    bool hasDefaultsValue(const std::string& key) const;
    // Sets a value in the user defaults file as an earlier run would have left it (before launch()
    // or restart()).
    void setDefaultsValue(const std::string& key, foundation::Value value);
    std::filesystem::path databasePath() const;
    bool databaseExists() const;
    // The stored rows of a category ("history"), in the store's order. Opens the store.
    foundation::Value::Array historyRows(const std::string& categoryId) const;

    // Sounds played since the harness started (or clearSounds): the players' records.
    std::vector<media::AudioEngine::Record> soundHistory() const;
    // File names of the sounds started from their beginning ("correct.wav"), in order.
    std::vector<std::string> playedSounds() const;
    void clearSounds();

    // ---- pictures ----
    // The window drawn as it shows now, written as a PNG.
    bool screenshot(const std::filesystem::path& file) const;
    // <build>/artifacts/<name>.png, for people to look at.
    static std::filesystem::path artifactPath(const std::string& name);

private:
    // `root`, or the window when none is given.
    std::shared_ptr<ui::View> searchRoot(ui::View* root) const;
    void forEachView(ui::View* root, bool visibleOnly, const std::function<void(const std::shared_ptr<ui::View>&)>& fn) const;
    void cancelNetwork();

    Options m_options;
    TestEnvironment m_env;
    std::unique_ptr<PuzzleServerFixture> m_server;
    std::shared_ptr<AppDelegate> m_delegate;
};

}  // namespace testsupport
