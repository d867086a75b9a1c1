/*
 * Sets up and tears down one whole game run for scenario tests. The constructor clears the data
 * stores and the application, picks the device profile, starts the puzzle server fixture and
 * points the game at it, then fixes reachability and clears sounds, companions and the social
 * facade. Only after all that does it launch, so the game's first launch sees the prepared state.
 * Every life-cycle event and input drains the main run loop afterwards, so the work it posted has
 * run before the test checks anything. View lookups, taps and screenshots all start from the
 * window that the current AppDelegate owns.
 */
#include "support/AppHarness.h"

#include <stdexcept>

#include "app/AppDelegate.h"
#include "app/AppSettings.h"
#include "data/FMDBManager.h"
#include "data/HistoryObjManager.h"
#include "foundation/Calendar.h"
#include "foundation/Paths.h"
#include "foundation/RunLoop.h"
#include "foundation/UserDefaults.h"
#include "foundation/Config.h"
#include "network/AFGetData.h"
#include "network/PuzzleServerProtocol.h"
#include "render/Renderer.h"
#include "services/Companions.h"
#include "social/SocialManager.h"
#include "support/DbTestSupport.h"
#include "support/UiTestSupport.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/Device.h"
#include "views/PopManager.h"
#include "views/PopNewView.h"

namespace testsupport {

namespace {

using foundation::Value;

}  // namespace

// ---- set-up ----

AppHarness::Options AppHarness::notLaunched(std::string device, std::optional<bool> networkReachable) {
    // Starts from the Options defaults (phone, small puzzle data) and clears only `launch`, so the
    // caller must call launch() itself.
    Options options;
    options.device = std::move(device);
    options.launch = false;
    options.networkReachable = networkReachable;
    return options;
}

// Uses the Options defaults: phone, small puzzle data, reachable network, launched at once.
AppHarness::AppHarness() : AppHarness(Options{}) {}

AppHarness::AppHarness(Options options) : m_options(std::move(options)) {
    resetDataStores();
    ui::Application::shared().reset();
    if (!ui::Device::current().selectProfile(m_options.device))
        throw std::invalid_argument("unknown device profile " + m_options.device);
    AppSettings::registerAppSettings();
    // Supplied data is moved out of m_options, which leaves m_options.data holding a moved-from
    // value; without data the fixture serves smallPuzzleData().
    m_server = std::make_unique<PuzzleServerFixture>(m_options.data ? std::move(*m_options.data) : smallPuzzleData());
    m_server->pointGameHere();
    // With the default `true` the monitor is forced to ReachableViaWiFi before launch.
    setNetworkReachable(m_options.networkReachable);
    media::AudioEngine::shared().clearHistory();
    services::Companions::shared().reset();
    // The social facade reads the saved logins when it is made: each test makes its own.
    SocialManager::resetForTesting();
    if (m_options.launch) launch(m_options.launchOptions);
}

// Network requests are cancelled and awaited before any UI goes, and alerts and popups are removed
// before the application is reset. The delegate is released only after that, and the forced
// reachability is cleared so the next harness measures. A final drain runs work posted during
// teardown before the stores are cleared.
AppHarness::~AppHarness() {
    cancelNetwork();
    ui::AlertView::dismissAll();
    PopManager::sharedInstance().dismissFromSuperView();
    ui::Application::shared().reset();
    m_delegate.reset();
    AFGetData::sharedInstance().networkStateManager().setForcedStatus(std::nullopt);
    services::Companions::shared().reset();
    SocialManager::resetForTesting();
    foundation::RunLoop::main().drain();
    resetDataStores();
}

// Waits at most 5 seconds and ignores the result, so a request still outstanding does not stop
// teardown.
void AppHarness::cancelNetwork() {
    auto& client = AFGetData::sharedInstance().sessionHttpManager();
    client.cancelAll();
    foundation::RunLoop::main().runUntil([&] { return client.activeCount() == 0; }, 5);
}

void AppHarness::pointGameAtNoServer() {
    // Port 9 (discard) has no listener on a test machine's loopback: the connection is refused.
    foundation::Config::shared().setOverride(PuzzleServerProtocol::kPuzzleBaseSetting, "http://127.0.0.1:9/v1/quorbel/");
}

// Passing nullopt drops the forced status and resets the monitor so it measures again. Passing
// true forces ReachableViaWiFi and false forces NotReachable.
void AppHarness::setNetworkReachable(std::optional<bool> reachable) {
    auto& monitor = AFGetData::sharedInstance().networkStateManager();
    if (!reachable) {
        monitor.setForcedStatus(std::nullopt);
        monitor.reset();
        return;
    }
    monitor.setForcedStatus(*reachable ? net::NetworkStatus::ReachableViaWiFi : net::NetworkStatus::NotReachable);
}

// Example: a date at 1000 s since 1970 set while the run loop reads 50. After advance(30) the run
// loop reads 80, so the calendar reports 1030.
void AppHarness::setWallClock(foundation::Date date) {
    const double startedAt = foundation::RunLoop::main().now();
    foundation::calendar::setNowSource([date, startedAt] {
        return foundation::Date{date.secondsSince1970 + (foundation::RunLoop::main().now() - startedAt)};
    });
}

void AppHarness::setWallClock(int year, int month, int day, int hour, int minute, int second) {
    // The fields are turned into a Date by localDate, so they are read as local time.
    setWallClock(localDate(year, month, day, hour, minute, second));
}

// ---- life cycle ----

void AppHarness::launch(const Value& launchOptions) {
    // A second launch needs terminate() first; restart() does that.
    if (m_delegate) throw std::logic_error("the game is running already");
    m_delegate = std::make_shared<AppDelegate>();
    ui::Application::shared().launch(m_delegate, launchOptions);
    drain();
}

void AppHarness::terminate() {
    if (!m_delegate) return;
    // Follows the destructor's order but keeps the forced reachability, companions, social state
    // and data stores, so a following launch sees what this run left.
    ui::Application::shared().terminate();
    cancelNetwork();
    ui::AlertView::dismissAll();
    PopManager::sharedInstance().dismissFromSuperView();
    ui::Application::shared().reset();
    m_delegate.reset();
    drain();
}

void AppHarness::restart(const Value& launchOptions) {
    terminate();
    // A new process reads the defaults from their file.
    foundation::UserDefaults::resetStandard();
    launch(launchOptions);
}

void AppHarness::resignActive() {
    // Each of these four transitions drains afterwards, so observers' posted work has run on
    // return.
    ui::Application::shared().resignActive();
    drain();
}

void AppHarness::becomeActive() {
    ui::Application::shared().becomeActive();
    drain();
}

void AppHarness::moveToBackground() {
    ui::Application::shared().moveToBackground();
    drain();
}

void AppHarness::returnToForeground() {
    ui::Application::shared().returnToForeground();
    drain();
}

// These accessors return nullptr (stackDepth returns 0) before launch and after terminate.
std::shared_ptr<ui::Window> AppHarness::window() const { return m_delegate ? m_delegate->window() : nullptr; }

std::shared_ptr<ui::NavigationController> AppHarness::rootNav() const {
    return m_delegate ? m_delegate->rootNav() : nullptr;
}

std::shared_ptr<ui::ViewController> AppHarness::topScreen() const {
    auto nav = rootNav();
    return nav ? nav->topViewController() : nullptr;
}

std::shared_ptr<ui::ViewController> AppHarness::visibleController() const {
    auto nav = rootNav();
    return nav ? nav->visibleViewController() : nullptr;
}

std::size_t AppHarness::stackDepth() const {
    auto nav = rootNav();
    return nav ? nav->viewControllers().size() : 0;
}

// ---- time ----

void AppHarness::advance(double seconds) { foundation::RunLoop::main().advance(seconds); }

void AppHarness::drain() { foundation::RunLoop::main().drain(); }

void AppHarness::settle(double seconds) {
    // Draining first lets posted work start any store opening before the wait; the wait's result
    // is ignored, and the clock moves only afterwards.
    drain();
    waitForStoreOpening();
    advance(seconds);
}

bool AppHarness::waitForStoreOpening(double timeoutSeconds) {
    // Returns false when the timeout passes while the store is still opening.
    return pumpUntil([] { return !FMDBManager::isOpening(); }, timeoutSeconds);
}

bool AppHarness::pumpUntil(const std::function<bool()>& predicate, double timeoutSeconds) {
    return foundation::RunLoop::main().runUntil(predicate, timeoutSeconds);
}

// Each wait gets the full timeout, so the worst case is about twice `timeoutSeconds`. If the store
// wait times out, && skips the client wait and false is returned. The drain still runs, so work
// posted by completions has run either way.
bool AppHarness::waitForNetwork(double timeoutSeconds) {
    auto& client = AFGetData::sharedInstance().sessionHttpManager();
    // A game screen asks for its first page once the store it opens is ready.
    const bool idle = waitForStoreOpening(timeoutSeconds) &&
                      pumpUntil([&] { return client.activeCount() == 0; }, timeoutSeconds);
    drain();
    return idle;
}

bool AppHarness::waitForRequests(puzzleserver::Endpoint endpoint, std::size_t count, double timeoutSeconds) {
    auto& srv = server();
    // `count` is a running total: if one request was already answered, count 2 waits for one more.
    if (!pumpUntil([&] { return srv.requestCount(endpoint) >= count; }, timeoutSeconds)) return false;
    return waitForNetwork(timeoutSeconds);
}

// ---- views ----

std::shared_ptr<ui::Object> AppHarness::outlet(ui::NibOwner& owner, const std::string& outletName) const {
    // Only a ViewController has a view to load; other owners go straight to outletObject.
    if (auto* controller = dynamic_cast<ui::ViewController*>(&owner)) controller->view();  // loads the layout file
    return outletObject(owner, outletName);
}

std::shared_ptr<ui::View> AppHarness::searchRoot(ui::View* root) const {
    // A given root must already be owned by a shared_ptr, since shared_from_this needs one.
    return root ? root->shared_from_this() : std::static_pointer_cast<ui::View>(window());
}

void AppHarness::forEachView(ui::View* root, bool visibleOnly,
                             const std::function<void(const std::shared_ptr<ui::View>&)>& fn) const {
    auto start = searchRoot(root);
    if (!start) return;
    findView(
        *start,
        [&](ui::View& v) {
            fn(v.shared_from_this());
            return false;
        },
        visibleOnly);
}

std::shared_ptr<ui::View> AppHarness::viewWithTag(int tag, ui::View* root) const {
    std::shared_ptr<ui::View> found;
    forEachView(root, true, [&](const std::shared_ptr<ui::View>& v) {
        // The first match in search order is kept; later matches are ignored, though the walk
        // still finishes.
        if (!found && v->tag() == tag) found = v;
    });
    return found;
}

std::shared_ptr<ui::Label> AppHarness::labelWithText(const std::string& text, ui::View* root) const {
    auto start = searchRoot(root);
    return start ? testsupport::labelWithText(*start, text) : nullptr;
}

std::shared_ptr<ui::Button> AppHarness::buttonWithTitle(const std::string& title, ui::View* root) const {
    auto start = searchRoot(root);
    return start ? testsupport::buttonWithTitle(*start, title) : nullptr;
}

std::vector<std::string> AppHarness::visibleTexts(ui::View* root) const {
    auto start = searchRoot(root);
    return start ? testsupport::visibleTexts(*start) : std::vector<std::string>{};
}

std::string AppHarness::toastMessage() const {
    const auto& toast = PopNewView::sharedInstance();
    // Empty when there is no toast, when it has no superview, or when it is off screen.
    if (!toast || !toast->superview() || !isOnScreen(*toast)) return {};
    return toast->message();
}

bool AppHarness::isWaitSpinnerShown() const {
    const auto& spinner = PopManager::sharedInstance().waitView();
    return spinner && spinner->superview() && isOnScreen(*spinner);
}

std::shared_ptr<ui::Control> AppHarness::controlWithAction(const std::string& action, ui::View* root) const {
    std::shared_ptr<ui::Control> found;
    forEachView(root, true, [&](const std::shared_ptr<ui::View>& v) {
        auto control = std::dynamic_pointer_cast<ui::Control>(v);
        // Once a control matches, later controls are skipped, so the first one in search order
        // wins.
        if (!control || found) return;
        for (const auto& entry : control->targetActions().entries())
            if (entry.name == action) found = control;
    });
    return found;
}

bool AppHarness::isOnScreen(const ui::View& view) const {
    auto win = window();
    // A view in some other window counts as off screen.
    return win && view.window() == win.get() && testsupport::isOnScreen(view);
}

std::shared_ptr<ui::CollectionViewCell> AppHarness::cellAt(ui::CollectionView& grid, int item, int section) const {
    const auto path = ui::IndexPath::forItem(item, section);
    grid.layoutIfNeeded();
    if (auto cell = grid.cellForItemAtIndexPath(path)) return cell;
    // Example: with 10 items, item 12 returns nullptr without scrolling. Otherwise the grid
    // scrolls without animation and lays out again so the cell gets built.
    if (item >= grid.numberOfItemsInSection(section)) return nullptr;
    grid.scrollRectToVisible(grid.frameForItemAtIndexPath(path), false);
    grid.layoutIfNeeded();
    return grid.cellForItemAtIndexPath(path);
}

std::shared_ptr<ui::TableViewCell> AppHarness::rowAt(ui::TableView& table, int row, int section) const {
    const auto path = ui::IndexPath::forRow(row, section);
    table.layoutIfNeeded();
    if (auto cell = table.cellForRowAtIndexPath(path)) return cell;
    // Unlike cellAt, the row index is not checked against the table's size before scrolling.
    table.scrollToRowAtIndexPath(path, ui::TableViewScrollPosition::Middle, false);
    table.layoutIfNeeded();
    return table.cellForRowAtIndexPath(path);
}

// ---- input ----

bool AppHarness::tap(const std::shared_ptr<ui::View>& view) {
    if (!view || !isOnScreen(*view)) return false;
    const ui::Rect b = view->bounds();
    // The view's centre is converted to window coordinates (nullptr target) before the tap.
    tapAt(view->convertPointTo(b.center(), nullptr));
    return true;
}

void AppHarness::tapAt(ui::Point windowPoint) {
    auto win = window();
    if (!win) return;
    const double now = foundation::RunLoop::main().now();
    // Began and Ended carry timestamps 0.05 s apart, but the manual clock itself does not move.
    win->sendTouch(ui::TouchPhase::Began, windowPoint, now);
    win->sendTouch(ui::TouchPhase::Ended, windowPoint, now + 0.05);
    drain();
}

bool AppHarness::swipe(const std::shared_ptr<ui::View>& view, Direction direction, double distance) {
    auto win = window();
    if (!win || !view || !isOnScreen(*view)) return false;
    const ui::Point center = view->convertPointTo(view->bounds().center(), nullptr);
    ui::Point delta;
    switch (direction) {
        case Direction::Left: delta = {-distance, 0}; break;
        case Direction::Right: delta = {distance, 0}; break;
        case Direction::Up: delta = {0, -distance}; break;
        case Direction::Down: delta = {0, distance}; break;
    }
    // Example: Left, distance 120, centre (200,300). The delta is (-120,0), so the stroke starts
    // at (260,300). Six moves of 20 points follow at now+0.02 through now+0.12, and Ended comes at
    // (140,300) at now+0.14.
    const ui::Point start{center.x - delta.x / 2, center.y - delta.y / 2};
    const double now = foundation::RunLoop::main().now();
    constexpr int kSteps = 6;
    win->sendTouch(ui::TouchPhase::Began, start, now);
    for (int i = 1; i <= kSteps; ++i) {
        const double t = double(i) / kSteps;
        win->sendTouch(ui::TouchPhase::Moved, {start.x + delta.x * t, start.y + delta.y * t}, now + 0.02 * i);
    }
    win->sendTouch(ui::TouchPhase::Ended, {start.x + delta.x, start.y + delta.y}, now + 0.02 * (kSteps + 1));
    drain();
    return true;
}

// False when no visible button has the title, since tap rejects nullptr.
bool AppHarness::pressButton(const std::string& title) { return tap(buttonWithTitle(title)); }

bool AppHarness::pressAlertButton(const std::string& title) {
    auto alerts = ui::AlertView::visibleAlerts();
    if (alerts.empty()) return false;
    // Presses only the last alert in visibleAlerts(); returns false when no alert shows.
    const bool pressed = alerts.back()->pressButtonWithTitle(title);
    drain();
    return pressed;
}

std::vector<std::string> AppHarness::visibleAlertTitles() const {
    std::vector<std::string> titles;
    for (const auto& alert : ui::AlertView::visibleAlerts()) titles.push_back(alert->title());
    return titles;
}

// ---- what the game kept ----

Value AppHarness::defaultsValue(const std::string& key) const { return foundation::UserDefaults::standard().object(key); }

bool AppHarness::hasDefaultsValue(const std::string& key) const {
    return foundation::UserDefaults::standard().contains(key);
}

void AppHarness::setDefaultsValue(const std::string& key, Value value) {
    auto& defaults = foundation::UserDefaults::standard();
    defaults.set(key, std::move(value));
    // synchronize writes the value out so a later launch or restart reads it.
    defaults.synchronize();
}

std::filesystem::path AppHarness::databasePath() const { return foundation::paths::dataDir() / "db" / "game.sqlite"; }

bool AppHarness::databaseExists() const { return std::filesystem::exists(databasePath()); }

Value::Array AppHarness::historyRows(const std::string& categoryId) const {
    return HistoryObjManager::sharedInstance().getCurrentPuzzleWithCategoryId(categoryId);
}

std::vector<media::AudioEngine::Record> AppHarness::soundHistory() const { return media::AudioEngine::shared().history(); }

std::vector<std::string> AppHarness::playedSounds() const {
    std::vector<std::string> files;
    for (const auto& record : soundHistory())
        if (record.event == "play") files.push_back(record.file);
    return files;
}

void AppHarness::clearSounds() { media::AudioEngine::shared().clearHistory(); }

// ---- pictures ----

bool AppHarness::screenshot(const std::filesystem::path& file) const {
    auto win = window();
    if (!win) return false;
    std::error_code ec;
    // Directory creation errors are ignored; the result comes from writeScreenshot alone, or false
    // when there is no window.
    std::filesystem::create_directories(file.parent_path(), ec);
    return render::writeScreenshot(*win, file);
}

std::filesystem::path AppHarness::artifactPath(const std::string& name) { return testsupport::artifactPath(name); }

}  // namespace testsupport
