/*
 * Exercises ui::Nib, which builds views from JSON layout text, sets their properties, connects
 * outlets to an owner's fields and actions to its methods. Every problem is reported as a
 * ui::LayoutError naming the file and the field path. Owners publish outlet and action tables plus
 * a weak reference to themselves, and the loader checks the file against those tables. Custom view
 * classes join through ui::ViewRegistry under a named base. The last tests load every bundled
 * layout against the owner registered for it and open the demo screen.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/AppSettings.h"
#include "foundation/Log.h"
#include "foundation/Resources.h"
#include "support/TestEnvironment.h"
#include "support/UiTestSupport.h"
#include "ui/Ui.h"

namespace {

// Owner with a strong label outlet, a weak button outlet and a constraint outlet; the loader fills
// the fields listed by outlets() and binds "press" to press().
class Owner : public ui::NibOwner, public std::enable_shared_from_this<Owner> {
public:
    std::shared_ptr<ui::Label> title;
    std::weak_ptr<ui::Button> button;
    std::shared_ptr<ui::LayoutConstraint> height;
    int presses = 0;
    std::vector<ui::Outlet> outlets() override {
        return {ui::outlet("title", title), ui::outlet("button", button), ui::outlet("height", height, false)};
    }
    std::vector<ui::Action> actions() override { return {ui::action("press", this, &Owner::press)}; }
    // weak_from_this only yields a live reference when the owner is held by a shared_ptr, as the
    // fixture's make_shared ensures. The bound actions keep this weak reference, which is what
    // lets owner.reset() destroy the owner below.
    std::weak_ptr<void> nibOwnerReference() override { return weak_from_this(); }
    void press(ui::Object*) { ++presses; }
};

class LayoutTest : public testsupport::EnvironmentTest {
protected:
    testsupport::UiSession session;
    std::shared_ptr<Owner> owner = std::make_shared<Owner>();
};

// Layout that loads cleanly; the error test derives each broken case from it by one text
// replacement.
const char* kGood = R"({
  "views": [ { "class": "View", "id": "root", "frame": [0, 0, 200, 100], "backgroundColor": "#FF000080",
               "subviews": [
                 { "class": "Label", "id": "t", "frame": [10, 10, 100, 20], "text": "你好", "font": "迷你简卡通 15",
                   "constraints": [ { "id": "h", "attribute": "height", "constant": 20 } ] },
                 { "class": "Button", "id": "b", "frame": [10, 40, 100, 30], "title": "按钮",
                   "states": { "selected": { "title": "已选" } },
                   "actions": [ { "event": "touchUpInside", "action": "press" } ] } ] } ],
  "outlets": { "title": "t", "button": "b", "height": "h" }
})";

TEST_F(LayoutTest, LoadsViewsPropertiesOutletsAndActions) {
    auto nib = ui::Nib::loadFromText("Good.json", kGood, owner.get());
    ASSERT_EQ(nib.topLevelViews.size(), 1u);
    auto root = nib.topLevelViews[0];
    // The colour string is red, green, blue and alpha, two hex digits each, so the final 80 gives
    // alpha 128/255.
    EXPECT_EQ(root->backgroundColor(), (ui::Color{1, 0, 0, 128 / 255.0}));
    ASSERT_NE(owner->title, nullptr);
    EXPECT_EQ(owner->title->text(), "你好");
    // A font string is a family name followed by a point size.
    EXPECT_EQ(owner->title->font(), ui::Font("迷你简卡通", 15));
    EXPECT_EQ(owner->height->constant(), 20);
    // Constraint h is declared on label t, so its view is the same object as the title outlet.
    EXPECT_EQ(owner->height->view(), owner->title);
    auto button = owner->button.lock();
    ASSERT_NE(button, nullptr);
    button->setSelected(true);
    // The title from the file's "states" block for selected replaces the normal title while the
    // button is selected.
    EXPECT_EQ(button->currentTitle(), "已选");
    button->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(owner->presses, 1);

    // The buttons hold their owner weakly.
    auto weakOwner = std::weak_ptr<Owner>(owner);
    // Dropping the only strong reference destroys the owner even though a loaded button still has
    // an action bound to it.
    owner.reset();
    EXPECT_TRUE(weakOwner.expired());
    // Sending again after the owner is gone must return without reaching it.
    button->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
}

TEST_F(LayoutTest, ErrorsNameTheFileAndTheField) {
    struct Case {
        const char* name;
        std::string text;
        std::string field;
        std::string mentions;
    };
    std::string good = kGood;
    // Replaces the first occurrence of from in kGood. The EXPECT_NE catches a pattern that no
    // longer matches, which would leave the good file unchanged and fail only as "loaded".
    auto with = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        auto at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return s.replace(at, from.size(), to);
    };
    const Case cases[] = {
        {"unknown class", with(R"("class": "Label")", R"("class": "Lable")"), "views[0].subviews[0].class", "Lable"},
        {"undeclared outlet", with(R"("height": "h")", R"("height": "h", "subtitle": "t")"), "outlets.subtitle",
         "declares no outlet"},
        {"undeclared action", with(R"("action": "press")", R"("action": "pressed")"), "views[0].subviews[1].actions[0].action",
         "declares no action \"pressed\""},
        {"malformed JSON", with(R"("outlets": {)", R"("outlets": {,)"), "", "malformed JSON"},
        {"wrong outlet type", with(R"("title": "t")", R"("title": "b")"), "outlets.title", "expects ui::Label, found ui::Button"},
        {"missing required outlet", with(R"("title": "t", )", ""), "outlets", "required outlet \"title\""},
        {"unknown property", with(R"("text": "你好")", R"("txet": "你好")"), "views[0].subviews[0].txet", "unknown property"},
        {"bad property value", with(R"("font": "迷你简卡通 15")", R"("font": "迷你简卡通 big")"), "views[0].subviews[0].font",
         "no point size"},
        {"unknown font", with(R"("font": "迷你简卡通 15")", R"("font": "No Such Family 15")"), "views[0].subviews[0].font",
         "unknown font family"},
        {"duplicate id", with(R"("id": "b")", R"("id": "t")"), "views[0].subviews[1].id", "used twice"},
        {"outlet to nothing", with(R"("button": "b")", R"("button": "x")"), "outlets.button", "no object"},
        {"action on a label", with(R"("constraints")", R"("actions": [], "constraints")"), "views[0].subviews[0].actions",
         "no control"},
    };
    // A fresh owner per case, so outlets connected by an earlier case cannot carry into the next.
    for (auto& c : cases) {
        auto fresh = std::make_shared<Owner>();
        try {
            ui::Nib::loadFromText("Broken.json", c.text, fresh.get());
            ADD_FAILURE() << c.name << ": loaded";
        } catch (const ui::LayoutError& e) {
            EXPECT_EQ(e.file(), "Broken.json") << c.name;
            // Field paths follow the JSON structure, such as
            // views[0].subviews[1].actions[0].action. A parse failure reports an empty field.
            EXPECT_EQ(e.field(), c.field) << c.name << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << c.name << ": " << e.what();
            // Every message starts with the file name and a colon.
            EXPECT_EQ(std::string(e.what()).rfind("Broken.json: ", 0), 0u) << e.what();
        }
    }
    // Without an owner a file may not connect owner outlets.
    EXPECT_THROW(ui::Nib::loadFromText("Good.json", kGood, nullptr), ui::LayoutError);
    // A missing file is named too.
    try {
        ui::Nib::load("NoSuchLayout", owner.get());
        ADD_FAILURE() << "loaded a missing file";
    } catch (const ui::LayoutError& e) {
        // Loading by name looks for the name plus .json and reports that file name.
        EXPECT_EQ(e.file(), "NoSuchLayout.json");
    }
}

// Cell that is its own nib owner: the "outlets" block inside the cell's view object connects
// nameLabel and badge to fields of the cell itself.
class StarCell : public ui::TableViewCell, public ui::NibOwner {
public:
    std::shared_ptr<ui::Label> nameLabel;
    std::shared_ptr<ui::View> badge;
    bool awoke = false;
    int taps = 0;
    std::vector<ui::Outlet> outlets() override { return {ui::outlet("nameLabel", nameLabel), ui::outlet("badge", badge)}; }
    std::vector<ui::Action> actions() override { return {ui::action("tapBadge", this, &StarCell::tapBadge)}; }
    std::weak_ptr<void> nibOwnerReference() override { return weak_from_this(); }
    // Relies on outlets being connected first: awoke records whether nameLabel was set, and badge
    // is dereferenced directly.
    void awakeFromNib() override {
        awoke = nameLabel != nullptr;
        badge->layer().setCornerRadius(5);
    }
    void tapBadge(ui::Object*) { ++taps; }
};

TEST_F(LayoutTest, CellsOwnTheirOutletsAndStackTheirContent) {
    // Registers StarCell under TableViewCell, so cell properties such as reuseIdentifier and stack
    // apply to it.
    ui::ViewRegistry::registerClass<StarCell>("StarCell", "TableViewCell");
    const char* text = R"({ "views": [ { "class": "StarCell", "id": "cell", "frame": [0, 0, 320, 44],
        "reuseIdentifier": "Star", "stack": { "spacing": 4, "insets": [10, 0, 10, 0] },
        "outlets": { "nameLabel": "name", "badge": "badge" },
        "subviews": [ { "class": "Label", "id": "name", "frame": [10, 0, 300, 20], "numberOfLines": 0, "text": "星" },
                      { "class": "View", "id": "badge", "frame": [10, 0, 40, 40],
                        "gestures": [ { "kind": "tap", "action": "tapBadge", "target": "cell" } ] } ] } ] })";
    // No outside owner is given. The only outlets belong to the cell, and the gesture's target
    // "cell" names the cell by its id.
    auto nib = ui::Nib::loadFromText("StarCell.json", text, nullptr);
    auto cell = std::dynamic_pointer_cast<StarCell>(nib.topLevelViews.at(0));
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->awoke) << "awakeFromNib runs after the outlets are connected";
    EXPECT_EQ(cell->reuseIdentifier(), "Star");
    // Subviews of a cell go into its contentView, not onto the cell itself.
    EXPECT_EQ(cell->nameLabel->superview(), cell->contentView());
    EXPECT_EQ(cell->badge->layer().cornerRadius(), 5);
    double lineHeight = cell->nameLabel->measuredHeight(300);
    // Stacked height is top inset 10, the label measured at 300 points, spacing 4, the 40-point
    // badge and bottom inset 10. With a 20-point line that totals 84.
    EXPECT_EQ(cell->fittingHeight(320), 10 + lineHeight + 4 + 40 + 10);
    ASSERT_EQ(cell->badge->gestureRecognizers().size(), 1u);

    auto screen = std::make_shared<ui::ViewController>();
    auto window = testsupport::showInWindow(screen);
    // The cell is placed on a shown screen and laid out, so the tap can reach the badge by hit
    // testing.
    cell->setFrame({0, 100, 320, 100});
    screen->view()->addSubview(cell);
    window->layoutIfNeeded();
    testsupport::tap(cell->badge);
    EXPECT_EQ(cell->taps, 1);
}

// A file is read and checked once; every load builds new views from it for its own owner, and a
// file that does not check fails at every load.
TEST_F(LayoutTest, AFileLoadedAgainBuildsNewViewsForItsOwner) {
    testsupport::TempDir bundle;
    // A temporary resource root with its own layouts directory, so Nib::load finds these files by
    // name.
    std::filesystem::create_directories(bundle.path() / "layouts");
    auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(bundle.path() / "layouts" / (name + ".json")) << text;
    };
    write("Twice", kGood);
    // wobble is not a View property, so this file fails its check.
    write("Broken", R"({ "views": [ { "class": "View", "wobble": 1 } ] })");
    write("Headed", R"({ "views": [ { "class": "TableView", "id": "table",
        "headerView": { "class": "Label", "id": "head", "text": "头" } } ] })");
    write("BrokenHeader", R"({ "views": [ { "class": "TableView",
        "headerView": { "class": "Label", "wobble": 1 } } ] })");
    foundation::resources::setRoot(bundle.path());  // the next test's environment sets it back

    // The same file for two owners: each load must build new views and connect them to its own
    // owner.
    auto first = ui::Nib::load("Twice", owner.get());
    auto other = std::make_shared<Owner>();
    auto second = ui::Nib::load("Twice", other.get());
    ASSERT_NE(first.topLevelViews.at(0), second.topLevelViews.at(0));
    ASSERT_NE(owner->title, nullptr);
    ASSERT_NE(other->title, nullptr);
    EXPECT_NE(owner->title, other->title);
    EXPECT_EQ(other->title->text(), "你好");
    EXPECT_EQ(other->height->view(), other->title);
    EXPECT_EQ(second.topLevelViews[0]->backgroundColor(), first.topLevelViews[0]->backgroundColor());
    other->button.lock()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(other->presses, 1);
    EXPECT_EQ(owner->presses, 0) << "each load's actions go to its own owner";

    // A table's header is a view of the file too: each load makes its own.
    auto headed = ui::Nib::load("Headed", nullptr);
    auto headedAgain = ui::Nib::load("Headed", nullptr);
    // object<T> looks up a view built by this load by id and type.
    auto header = headed.object<ui::Label>("head");
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->text(), "头");
    EXPECT_EQ(headed.object<ui::TableView>("table")->tableHeaderView(), header);
    EXPECT_NE(headedAgain.object<ui::Label>("head"), header);

    const std::pair<const char*, const char*> broken[] = {{"Broken", "views[0].wobble"},
                                                          {"BrokenHeader", "views[0].headerView.wobble"}};
    for (const auto& [name, field] : broken) {
        // Loaded twice: the second attempt must fail at the same field as the first.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                ui::Nib::load(name, nullptr);
                ADD_FAILURE() << name << " loaded";
            } catch (const ui::LayoutError& e) {
                EXPECT_EQ(e.field(), field);
            }
        }
    }
}

// Setters of a base class cast the view to it, so a class that does not derive from the base it
// names is refused, with both names, before any setter runs; at every load, not only the first.
TEST_F(LayoutTest, AClassIsRefusedUnderABaseItDoesNotDeriveFrom) {
    // NotALabel is not a Label, and PlainUnderFancy is a plain Label registered under FancyLabel,
    // which it does not derive from. FancierLabel reaches FancyLabel through one more level and is
    // accepted.
    class NotALabel : public ui::View {};
    class FancyLabel : public ui::Label {};
    class FancierLabel : public FancyLabel {};
    ui::ViewRegistry::registerClass<NotALabel>("NotALabel", "Label");
    ui::ViewRegistry::registerClass<FancyLabel>("FancyLabel", "Label");
    ui::ViewRegistry::registerClass<ui::Label>("PlainUnderFancy", "FancyLabel");
    ui::ViewRegistry::registerClass<FancierLabel>("FancierLabel", "FancyLabel");
    for (const char* wrong : {"NotALabel", "PlainUnderFancy"}) {
        // "text" is a Label property, so building either wrong class would mean casting it to a
        // base it is not.
        const std::string file = std::string(R"({ "views": [ { "class": ")") + wrong + R"(", "text": "x" } ] })";
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                ui::Nib::loadFromText("Wrong.json", file, nullptr);
                ADD_FAILURE() << wrong << " was built as its base";
            } catch (const std::logic_error& e) {
                EXPECT_NE(std::string(e.what()).find(std::string("\"") + wrong + "\""), std::string::npos) << e.what();
                EXPECT_NE(std::string(e.what()).find("base class \""), std::string::npos) << e.what();
            }
        }
    }
    // Registering under a base name that is not registered is refused at once.
    EXPECT_THROW(ui::ViewRegistry::registerClass<FancyLabel>("Orphan", "NoSuchBase"), std::logic_error);
    auto loaded = ui::Nib::loadFromText("Fancy.json", R"({ "views": [ { "class": "FancierLabel", "text": "好" } ] })", nullptr);
    auto label = std::dynamic_pointer_cast<FancierLabel>(loaded.topLevelViews.at(0));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "好");
}

// Every layout in the bundle loads against its registered owner: the file's outlets, actions and
// classes are checked against the owner's tables (the owner's own code, viewDidLoad, does not run).
// The game registers its owners (ui::NibRegistry) in its settings call; a file whose owner is not
// registered there is a screen that cannot open, so it fails.
TEST_F(LayoutTest, EveryLayoutFileLoadsAgainstItsOwner) {
    // Registers the game's nib owners, which NibRegistry::hasOwner and makeOwner consult below.
    AppSettings::registerAppSettings();
    auto dir = foundation::resources::root() / "layouts";
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    std::vector<std::string> names;
    for (auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().extension() == ".json") names.push_back(entry.path().stem().string());
    // Sorted so the loads and the list of ownerless files come out in a stable order.
    std::sort(names.begin(), names.end());
    ASSERT_FALSE(names.empty());

    std::vector<std::string> withoutOwner;
    int loaded = 0;
    for (auto& name : names) {
        if (!ui::NibRegistry::hasOwner(name)) {
            withoutOwner.push_back(name);
            continue;
        }
        auto owner = ui::NibRegistry::makeOwner(name);
        // An owner that is a view controller must name this same file as its nib, or its screen
        // would open another layout.
        if (auto controller = std::dynamic_pointer_cast<ui::ViewController>(owner)) {
            EXPECT_EQ(controller->nibName(), name) << "the owner registered for " << name << " loads another layout";
        }
        try {
            auto contents = ui::Nib::load(name, owner.get());
            EXPECT_FALSE(contents.topLevelViews.empty()) << name;
            ++loaded;
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
    EXPECT_GE(loaded, 1);
    EXPECT_TRUE(withoutOwner.empty()) << "layout files whose owner is not registered in AppSettings::registerAppSettings(): "
                                      << ::testing::PrintToString(withoutOwner);
}

TEST_F(LayoutTest, DemoLayoutShowsEveryKindOfView) {
    // The demo screen is shown in a window before its outlets and views are checked.
    auto demo = std::make_shared<testsupport::DemoScreen>();
    auto window = testsupport::showInWindow(demo);
    for (const char* name : {"titleLabel", "bodyLabel", "actionButton", "pictureView", "soundSwitch", "spinner",
                             "scrollView", "tableView", "gridView", "card", "pictureHeight"})
        EXPECT_NE(testsupport::outletObject(*demo, name), nullptr) << name;
    EXPECT_TRUE(demo->soundSwitch->isOn());
    EXPECT_TRUE(demo->spinner->isAnimating());
    EXPECT_FALSE(demo->tableView->visibleCells().empty());
    EXPECT_FALSE(demo->gridView->visibleCells().empty());

    testsupport::tap(demo->actionButton);
    // Tapping the switch turns it off and counts one change, separately from the button tap.
    testsupport::tap(demo->soundSwitch);
    EXPECT_EQ(demo->buttonTaps, 1);
    EXPECT_EQ(demo->switchChanges, 1);
    EXPECT_FALSE(demo->soundSwitch->isOn());
}

}  // namespace
