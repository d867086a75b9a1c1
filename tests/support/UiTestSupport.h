#pragma once
// Helpers for tests of the view layer and of screens: a clean view layer per test, a window on
// screen, the finger (taps, drags, swipes through the window's touch dispatch), finding views and
// outlets, and pictures of what shows. Also the demo screen: the owner of tests/support/layouts/Demo.json
// (not part of the game's bundle), which shows every kind of view (the render test and the benchmark).
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "foundation/RunLoop.h"
#include "ui/Ui.h"

namespace testsupport {

// Puts the view layer back to a fresh state: no animations, alerts, application delegate,
// key window or handlers; the device profile given. Construct one per test (after the
// TestEnvironment, whose manual clock it relies on); it resets again when it goes.
class UiSession {
public:
    explicit UiSession(const std::string& device = "phone");
    ~UiSession();
    UiSession(const UiSession&) = delete;
    UiSession& operator=(const UiSession&) = delete;
};
void resetUi(const std::string& device = "phone");

// A screen-sized window showing the controller, key and visible, with its first turn run.
std::shared_ptr<ui::Window> showInWindow(const std::shared_ptr<ui::ViewController>& root);

// The manual clock: moves time on (timers, animations and posted work run).
void advance(double seconds);
// Lets transitions and short animations finish.
void settle(double seconds = 0.5);

// The finger. Locations are in window coordinates. A tap touches the middle of the view's
// visible part; false when the view is not on screen or something else is hit there.
bool tap(const std::shared_ptr<ui::View>& view);
void tapAt(ui::Window& window, ui::Point point);
// Moves the finger from one point to the other in `steps` moves over `duration` seconds of the
// manual clock, then lifts it.
void drag(ui::Window& window, ui::Point from, ui::Point to, double duration = 0.15, int steps = 8);
enum class Direction { Left, Right, Up, Down };
// A quick stroke across the view's middle.
bool swipe(const std::shared_ptr<ui::View>& view, Direction direction, double distance = 120);

// Finding views (depth first, in drawing order; the last match is the topmost).
std::shared_ptr<ui::View> findView(ui::View& root, const std::function<bool(ui::View&)>& predicate,
                                   bool visibleOnly = true);
template <class T>
std::vector<std::shared_ptr<T>> viewsOfType(ui::View& root, bool visibleOnly = true);
std::shared_ptr<ui::Label> labelWithText(ui::View& root, const std::string& text);
std::shared_ptr<ui::Button> buttonWithTitle(ui::View& root, const std::string& title);
std::vector<std::string> visibleTexts(ui::View& root);
// Not hidden, not transparent, all the way up to a window, and at least partly on screen.
bool isOnScreen(const ui::View& view);

// The object an owner's outlet holds now (through its outlet table); nullptr when none.
std::shared_ptr<ui::Object> outletObject(ui::NibOwner& owner, const std::string& name);
template <class T>
std::shared_ptr<T> outlet(ui::NibOwner& owner, const std::string& name) {
    return std::dynamic_pointer_cast<T>(outletObject(owner, name));
}

// Alerts.
bool pressAlertButton(const std::string& title);

// Draws the view at the scale (0: the screen's) with and without leaving out what is covered:
// empty when the two frames are the same to the bit, else where they differ (and the two
// pictures are kept as artifacts <name>-all and <name>-skipping).
std::string differenceWhenSkippingCovered(ui::View& view, const std::string& name, double scale = 0);

// How many pixels inside the part's frame change when the part is left out of the drawing of
// `root`: 0 when it draws nothing that shows (hidden, transparent, covered or off the picture).
std::size_t pixelsShownBy(ui::View& root, ui::View& part);

// Pictures: <build>/artifacts/<name>.png.
std::filesystem::path artifactPath(const std::string& name);
bool saveScreenshot(ui::View& view, const std::string& name);

template <class T>
std::vector<std::shared_ptr<T>> viewsOfType(ui::View& root, bool visibleOnly) {
    std::vector<std::shared_ptr<T>> out;
    findView(
        root,
        [&](ui::View& v) {
            if (auto typed = std::dynamic_pointer_cast<T>(v.shared_from_this())) out.push_back(typed);
            return false;
        },
        visibleOnly);
    return out;
}

// ---- the demo screen -----------------------------------------------------------------------

// A picture drawn in code, so the demo needs no file: a diagonal two-colour gradient.
inline std::shared_ptr<ui::Image> demoPicture(int width = 160, int height = 120) {
    auto image = std::make_shared<ui::Image>(width, height, 2.0);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(image->data() + std::size_t(y) * std::size_t(image->stride()));
        for (int x = 0; x < width; ++x) {
            double t = double(x + y) / double(width + height);
            auto r = std::uint32_t(255 * (1 - t) + 80 * t), g = std::uint32_t(170 * (1 - t) + 200 * t),
                 b = std::uint32_t(60 * (1 - t) + 255 * t);
            bool sun = std::hypot(x - width * 0.7, y - height * 0.35) < height * 0.18;
            if (sun) r = 255, g = 230, b = 90;
            row[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    }
    return image;
}

class DemoScreen : public ui::ViewController,
                   public ui::TableViewDataSource,
                   public ui::TableViewDelegate,
                   public ui::CollectionViewDataSource,
                   public ui::CollectionViewDelegate {
public:
    DemoScreen() : ui::ViewController("Demo") {}

    std::shared_ptr<ui::Label> titleLabel;
    std::shared_ptr<ui::Label> bodyLabel;
    std::shared_ptr<ui::Button> actionButton;
    std::shared_ptr<ui::ImageView> pictureView;
    std::shared_ptr<ui::Switch> soundSwitch;
    std::shared_ptr<ui::ActivityIndicator> spinner;
    std::shared_ptr<ui::ScrollView> scrollView;
    std::shared_ptr<ui::TableView> tableView;
    std::shared_ptr<ui::CollectionView> gridView;
    std::shared_ptr<ui::View> card;
    std::shared_ptr<ui::LayoutConstraint> pictureHeight;
    int buttonTaps = 0;
    int switchChanges = 0;
    std::vector<ui::IndexPath> selections;

    std::vector<ui::Outlet> outlets() override {
        auto table = ui::ViewController::outlets();
        table.push_back(ui::outlet("titleLabel", titleLabel));
        table.push_back(ui::outlet("bodyLabel", bodyLabel));
        table.push_back(ui::outlet("actionButton", actionButton));
        table.push_back(ui::outlet("pictureView", pictureView));
        table.push_back(ui::outlet("soundSwitch", soundSwitch));
        table.push_back(ui::outlet("spinner", spinner));
        table.push_back(ui::outlet("scrollView", scrollView));
        table.push_back(ui::outlet("tableView", tableView));
        table.push_back(ui::outlet("gridView", gridView));
        table.push_back(ui::outlet("card", card));
        table.push_back(ui::outlet("pictureHeight", pictureHeight));
        return table;
    }
    std::vector<ui::Action> actions() override {
        return {ui::action("buttonTapped", this, &DemoScreen::buttonTapped),
                ui::action("switchChanged", this, &DemoScreen::switchChanged)};
    }
    void buttonTapped(ui::Object*) { ++buttonTaps; }
    void switchChanged(ui::Object*) { ++switchChanges; }

    // The layout lives with the tests, outside the bundle the game ships.
    void loadView() override {
        const auto file = std::filesystem::path(MZ_SOURCE_DIR) / "tests" / "support" / "layouts" / "Demo.json";
        std::ifstream in(file, std::ios::binary);
        ui::Nib::loadFromText("Demo.json", std::string(std::istreambuf_iterator<char>(in), {}), this);
    }

    void viewDidLoad() override {
        pictureView->setImage(demoPicture());
        auto self = std::static_pointer_cast<DemoScreen>(shared_from_this());
        tableView->registerClass("DemoRow", [] {
            auto cell = ui::TableViewCell::create("DemoRow");
            cell->textLabel()->setFont(ui::Font::system(15));
            return cell;
        });
        tableView->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
        tableView->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
        gridView->registerClass("DemoTile", [] {
            auto cell = ui::CollectionViewCell::create("DemoTile");
            cell->contentView()->layer().setCornerRadius(8);
            auto label = ui::Label::create(cell->contentView()->bounds());
            label->setTag(100);
            label->setTextAlignment(ui::TextAlignment::Center);
            label->setTextColor(ui::Color::white());
            label->setFont(ui::Font("迷你简卡通", 20));
            label->setAutoresizingMask(ui::autoresizing::FlexibleSize);
            cell->contentView()->addSubview(label);
            return cell;
        });
        gridView->setDataSource(std::static_pointer_cast<ui::CollectionViewDataSource>(self));
        gridView->setDelegate(std::static_pointer_cast<ui::CollectionViewDelegate>(self));
    }

    int numberOfRowsInSection(ui::TableView&, int) override { return 30; }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& ip) override {
        auto cell = table.dequeueReusableCell("DemoRow", ip);
        cell->textLabel()->setText("第 " + std::to_string(ip.row + 1) + " 行 · Row " + std::to_string(ip.row + 1));
        return cell;
    }
    void didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& ip) override { selections.push_back(ip); }

    int numberOfItemsInSection(ui::CollectionView&, int) override { return 12; }
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& grid,
                                                                   const ui::IndexPath& ip) override {
        auto cell = grid.dequeueReusableCell("DemoTile", ip);
        static const ui::Color colors[] = {ui::Color::rgb255(79, 170, 254), ui::Color::rgb255(255, 149, 0),
                                           ui::Color::rgb255(76, 217, 100), ui::Color::rgb255(255, 59, 48)};
        cell->contentView()->setBackgroundColor(colors[ip.item() % 4]);
        if (auto label = std::dynamic_pointer_cast<ui::Label>(cell->viewWithTag(100)))
            label->setText(std::to_string(ip.item() + 1));
        return cell;
    }
};

}  // namespace testsupport
