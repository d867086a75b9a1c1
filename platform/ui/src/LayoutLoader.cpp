/*
 * Turns JSON layout files into view trees and connects their outlets and actions to an owner.
 * Nib::load finds and parses a file, then compiles it once into CompiledView trees, checking
 * classes and property names against the class and setter tables; the checked Document is cached
 * until a class is registered. instantiate builds the views in file order and gathers ids, outlets
 * and actions in a per-load Context. It connects file-level constraints, owner outlets, view
 * outlets and actions once every object exists, and calls awakeFromNib last. Each problem throws
 * LayoutError with the file and JSON path.
 */
#include "ui/LayoutLoader.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <type_traits>

#include "foundation/Log.h"
#include "foundation/Resources.h"
#include "foundation/RunLoop.h"
#include "ui/ActivityIndicator.h"
#include "ui/Button.h"
#include "ui/CollectionView.h"
#include "ui/GestureRecognizer.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/ScrollView.h"
#include "ui/Switch.h"
#include "ui/TableView.h"

namespace ui {

using json = nlohmann::json;

// Builds "file: field: message", leaving out the field part when it is empty: "a.json",
// "views[0].alpha", "expected a number" gives "a.json: views[0].alpha: expected a number".
LayoutError::LayoutError(std::string file, std::string field, const std::string& message)
    : std::runtime_error(file + ": " + (field.empty() ? std::string() : field + ": ") + message),
      m_file(std::move(file)),
      m_field(std::move(field)) {}

std::string NibOwner::nibOwnerName() const {
    // typeid of *this gives the dynamic type, so a subclass reports its own name.
    return typeName(typeid(*this));
}

namespace {

// Declared ahead because the Setter signature takes a Context.
struct Context;
using Setter = std::function<void(View&, const json&, Context&, const std::string& path)>;

// One registered view class: the name of its base (empty only for View among the built-ins) and
// the factory buildView calls to make views of it.
struct ClassEntry {
    std::string base;
    ViewRegistry::Factory factory;
    // Whether a view is of this class (or derives from it): setters of the class cast to it.
    ViewRegistry::TypeCheck isA;
    // The first view made was found to be of the base class. Checked then, not at registration:
    // a class's constructor may itself register classes.
    bool checked = false;
};

std::map<std::string, ClassEntry>& classes();
std::map<std::string, std::map<std::string, Setter>>& setters();

// A view's outlet table waiting until every id of the load exists; table points into the
// Document's json or to a static empty object, so the Document must outlive instantiate.
struct PendingOutlets {
    std::shared_ptr<View> view;
    const json* table;  // in the file
    std::string path;
};

// An action waiting for its target: control is set for control actions, recognizer for gesture
// actions, never both; events matters only for controls, and target is "owner" or an id.
struct PendingAction {
    std::shared_ptr<Control> control;
    std::shared_ptr<GestureRecognizer> recognizer;
    unsigned events = 0;
    std::string action;
    std::string target;
    std::string path;
};

// State of one load: ids to objects for outlets, targets and constraints; every built view in
// creation order for awakeFromNib; and the outlets and actions deferred until all views exist.
struct Context {
    std::string file;
    NibOwner* owner = nullptr;
    std::map<std::string, std::shared_ptr<Object>> objects;
    std::vector<std::shared_ptr<View>> created;
    std::vector<PendingOutlets> viewOutlets;
    std::vector<PendingAction> actions;

    // Never returns, so callers go on as if a checked value were valid.
    [[noreturn]] void fail(const std::string& path, const std::string& message) const {
        throw LayoutError(file, path, message);
    }
    // "owner" and "self" are reserved because action targets and outlet values use them as
    // keywords; a repeated id fails rather than replacing the first.
    void addObject(const std::string& id, std::shared_ptr<Object> object, const std::string& path) {
        if (id.empty()) fail(path, "an id must not be empty");
        if (id == "owner" || id == "self") fail(path, "\"" + id + "\" is reserved");
        if (!objects.emplace(id, std::move(object)).second) fail(path, "the id \"" + id + "\" is used twice");
    }
};

// ---- value readers -------------------------------------------------------------------------

double number(const json& v, Context& c, const std::string& path) {
    // Accepts both integer and floating JSON numbers.
    if (!v.is_number()) c.fail(path, "expected a number");
    return v.get<double>();
}

bool boolean(const json& v, Context& c, const std::string& path) {
    if (!v.is_boolean()) c.fail(path, "expected true or false");
    return v.get<bool>();
}

std::string text(const json& v, Context& c, const std::string& path) {
    if (!v.is_string()) c.fail(path, "expected a text");
    return v.get<std::string>();
}

std::vector<double> numbers(const json& v, std::size_t count, Context& c, const std::string& path) {
    // The count must match exactly; a bad element is reported with its index, as in "frame[2]".
    if (!v.is_array() || v.size() != count) c.fail(path, "expected an array of " + std::to_string(count) + " numbers");
    std::vector<double> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (!v[i].is_number()) c.fail(path + "[" + std::to_string(i) + "]", "expected a number");
        out[i] = v[i].get<double>();
    }
    return out;
}

Rect rect(const json& v, Context& c, const std::string& path) {
    auto n = numbers(v, 4, c, path);
    // Four numbers in order x, y, width, height.
    return {n[0], n[1], n[2], n[3]};
}

Size size(const json& v, Context& c, const std::string& path) {
    auto n = numbers(v, 2, c, path);
    return {n[0], n[1]};
}

EdgeInsets insets(const json& v, Context& c, const std::string& path) {
    auto n = numbers(v, 4, c, path);
    return {n[0], n[1], n[2], n[3]};
}

// Names win first, then #RRGGBB or #RRGGBBAA through Color::parseHex; a string matching neither
// fails without reaching the array form.
Color color(const json& v, Context& c, const std::string& path) {
    static const std::map<std::string, Color> named = {
        {"clear", Color::clear()},
        {"white", Color::white()},
        {"black", Color::black()},
        {"red", {1, 0, 0, 1}},
        {"green", {0, 1, 0, 1}},
        {"blue", {0, 0, 1, 1}},
        {"gray", Color::white(0.5)},
        {"lightGray", Color::white(2.0 / 3)},
        {"darkGray", Color::white(1.0 / 3)},
    };
    if (v.is_string()) {
        std::string s = v.get<std::string>();
        if (auto it = named.find(s); it != named.end()) return it->second;
        Color out;
        if (Color::parseHex(s, out)) return out;
        c.fail(path, "\"" + s + "\" is no colour (use #RRGGBB, #RRGGBBAA or a colour name)");
    }
    if (v.is_array() && (v.size() == 3 || v.size() == 4)) {
        // Channels on a 0..255 scale with alpha defaulting to 1.0: [255, 128, 0] becomes
        // rgb255(255, 128, 0, 1.0).
        auto n = numbers(v, v.size(), c, path);
        return Color::rgb255(n[0], n[1], n[2], n.size() == 4 ? n[3] : 1.0);
    }
    // With fail marked noreturn, the function needs no return here.
    c.fail(path, "expected a colour");
}

Font font(const json& v, Context& c, const std::string& path) {
    std::string family;
    double pointSize = 0;
    bool bold = false;
    if (v.is_string()) {
        std::string s = v.get<std::string>();
        // Splitting at the last space lets a family hold spaces: "my family 12.5" gives family "my
        // family" and size 12.5.
        auto space = s.rfind(' ');
        if (space == std::string::npos) c.fail(path, "expected \"family size\", e.g. \"system 17\"");
        family = s.substr(0, space);
        try {
            std::size_t used = 0;
            pointSize = std::stod(s.substr(space + 1), &used);
            // stod stops at the first bad character, so comparing the used length rejects trailing
            // text: "17px" uses 2 of 4 characters and fails.
            if (used != s.size() - space - 1) throw std::invalid_argument("size");
        } catch (const std::exception&) {
            c.fail(path, "\"" + s.substr(space + 1) + "\" is no point size");
        }
    } else if (v.is_object()) {
        // Only the object form can set bold.
        for (auto& [key, value] : v.items()) {
            if (key == "family") family = text(value, c, path + ".family");
            else if (key == "size") pointSize = number(value, c, path + ".size");
            else if (key == "bold") bold = boolean(value, c, path + ".bold");
            else c.fail(path + "." + key, "unknown font field");
        }
    } else {
        c.fail(path, "expected a font");
    }
    // Both forms end in the same checks: a family, a size above 0 and a family fonts knows.
    if (family.empty()) c.fail(path, "the font has no family");
    if (pointSize <= 0) c.fail(path, "the font needs a size above 0");
    if (!fonts::isKnownFamily(family)) c.fail(path, "unknown font family \"" + family + "\"");
    return {family, pointSize, bold};
}

std::shared_ptr<Image> image(const json& v, Context& c, const std::string& path) {
    std::string name = text(v, c, path);
    // An empty name yields null, clearing the image.
    if (name.empty()) return nullptr;
    auto img = Image::named(name);
    // A missing image is only logged and the property gets null; the load goes on.
    if (!img) foundation::log("layout " + c.file + ": " + path + ": no image \"" + name + "\" in the bundle");
    return img;
}

template <class E>
E enumValue(const json& v, const std::map<std::string, E>& values, Context& c, const std::string& path) {
    std::string s = text(v, c, path);
    auto it = values.find(s);
    if (it == values.end()) {
        std::string allowed;
        // The list comes in the map's sorted key order.
        for (auto& [k, e] : values) allowed += (allowed.empty() ? "" : ", ") + k;
        c.fail(path, "\"" + s + "\" is none of " + allowed);
    }
    return it->second;
}

unsigned controlEvents(const json& v, Context& c, const std::string& path) {
    static const std::map<std::string, unsigned> events = {
        {"touchDown", ControlEvent::TouchDown},           {"touchUpInside", ControlEvent::TouchUpInside},
        {"touchUpOutside", ControlEvent::TouchUpOutside}, {"touchCancel", ControlEvent::TouchCancel},
        {"valueChanged", ControlEvent::ValueChanged},     {"allTouchEvents", ControlEvent::AllTouchEvents},
    };
    // Takes a single name, not a combination.
    return enumValue(v, events, c, path);
}

template <class T>
T& as(View& view) {
    // Unchecked downcast; the setter tables only hand it views whose class is this type or derives
    // from it, which checkDerivesFromBase confirms for registered classes.
    return static_cast<T&>(view);
}

// A property that hands one value, as `read` reads it, to one setter of the view's class (or of
// its layer). Setters with more parameters (a state, an animated flag) keep their own lambda.
template <class T, class Arg, class Read>
Setter property(void (T::*set)(Arg), Read read) {
    return [set, read](View& v, const json& j, Context& c, const std::string& p) {
        // Layer setters are applied to the view's layer, every other setter to the view cast to
        // its class.
        if constexpr (std::is_same_v<T, Layer>) (v.layer().*set)(read(j, c, p));
        else (as<T>(v).*set)(read(j, c, p));
    };
}

// A reader of one of the named values.
template <class E>
auto oneOf(std::map<std::string, E> values) {
    return [values = std::move(values)](const json& v, Context& c, const std::string& path) {
        return enumValue(v, values, c, path);
    };
}

// ---- the class table -----------------------------------------------------------------------

template <class T>
bool isA(const View& view) {
    // Every view is a View, so no dynamic_cast is needed.
    if constexpr (std::is_same_v<T, View>) return true;
    else return dynamic_cast<const T*>(&view) != nullptr;
}

void registerBuiltIns(std::map<std::string, ClassEntry>& table) {
    table["View"] = {"", [] { return View::create(); }, isA<View>};
    table["Label"] = {"View", [] { return Label::create(); }, isA<Label>};
    table["Button"] = {"View", [] { return Button::create(); }, isA<Button>};
    table["ImageView"] = {"View", [] { return ImageView::create(); }, isA<ImageView>};
    table["Switch"] = {"View", [] { return Switch::create(); }, isA<Switch>};
    table["ActivityIndicator"] = {"View", [] { return ActivityIndicator::create(); }, isA<ActivityIndicator>};
    table["ScrollView"] = {"View", [] { return ScrollView::create(); }, isA<ScrollView>};
    // TableView and CollectionView name ScrollView as base, so findFor gives them the scroll
    // view's setters as well.
    table["TableView"] = {"ScrollView", [] { return TableView::create(); }, isA<TableView>};
    table["TableViewCell"] = {"View", [] { return TableViewCell::create(); }, isA<TableViewCell>};
    table["CollectionView"] = {"ScrollView", [] { return CollectionView::create(); }, isA<CollectionView>};
    table["CollectionViewCell"] = {"View", [] { return CollectionViewCell::create(); }, isA<CollectionViewCell>};
}

// The base's setters cast the class's views to the base: a registration whose class does not
// derive from it would make that cast undefined, so it stops here, naming both.
void checkDerivesFromBase(const std::string& name, const View& made) {
    auto& table = classes();
    auto& entry = table.at(name);
    auto base = table.find(entry.base);
    // With no base entry or no type check for the base there is nothing to compare.
    if (base != table.end() && base->second.isA && !base->second.isA(made))
        throw std::logic_error("layout classes: \"" + name + "\" does not derive from its base class \"" + entry.base + "\"");
    // Marks the class so only its first built view is checked.
    entry.checked = true;
}

std::map<std::string, ClassEntry>& classes() {
    // Built on first use, so the built-ins are present before any registerClass call looks up a
    // base.
    static std::map<std::string, ClassEntry> table = [] {
        std::map<std::string, ClassEntry> t;
        registerBuiltIns(t);
        return t;
    }();
    return table;
}

// Property setters, one table per view kind; a class finds its bases' setters through findSetter.
using SetterTable = std::map<std::string, Setter>;

void viewSetters(SetterTable& view) {
    view["backgroundColor"] = property(&View::setBackgroundColor, color);
    view["alpha"] = property(&View::setAlpha, number);
    view["hidden"] = property(&View::setHidden, boolean);
    view["tag"] = [](View& v, const json& j, Context& c, const std::string& p) {
        if (!j.is_number_integer()) c.fail(p, "expected a whole number");
        // A number written as 3.0 is parsed as a float and is rejected.
        v.setTag(j.get<int>());
    };
    view["clipsToBounds"] = property(&View::setClipsToBounds, boolean);
    view["userInteractionEnabled"] = property(&View::setUserInteractionEnabled, boolean);
    view["contentMode"] = property(&View::setContentMode, oneOf<ContentMode>({
        {"scaleToFill", ContentMode::ScaleToFill}, {"scaleAspectFit", ContentMode::ScaleAspectFit},
        {"scaleAspectFill", ContentMode::ScaleAspectFill}, {"center", ContentMode::Center},
        {"top", ContentMode::Top}, {"bottom", ContentMode::Bottom}, {"left", ContentMode::Left},
        {"right", ContentMode::Right}, {"topLeft", ContentMode::TopLeft}, {"topRight", ContentMode::TopRight},
        {"bottomLeft", ContentMode::BottomLeft}, {"bottomRight", ContentMode::BottomRight}
    }));
    view["autoresizing"] = [](View& v, const json& j, Context& c, const std::string& p) {
        static const std::map<std::string, unsigned> masks = {
            {"flexibleLeftMargin", autoresizing::FlexibleLeftMargin},
            {"flexibleWidth", autoresizing::FlexibleWidth},
            {"flexibleRightMargin", autoresizing::FlexibleRightMargin},
            {"flexibleTopMargin", autoresizing::FlexibleTopMargin},
            {"flexibleHeight", autoresizing::FlexibleHeight},
            {"flexibleBottomMargin", autoresizing::FlexibleBottomMargin},
            {"flexibleSize", autoresizing::FlexibleSize},
            {"all", 63u},
            {"none", autoresizing::None}};
        // A single name or an array of names ORed together: ["flexibleWidth", "flexibleHeight"]
        // sets both bits, and an empty array gives 0.
        unsigned mask = 0;
        if (j.is_string()) mask = enumValue(j, masks, c, p);
        else if (j.is_array()) {
            for (std::size_t i = 0; i < j.size(); ++i)
                mask |= enumValue(j[i], masks, c, p + "[" + std::to_string(i) + "]");
        } else c.fail(p, "expected a list of autoresizing names");
        v.setAutoresizingMask(mask);
    };
    view["cornerRadius"] = property(&Layer::setCornerRadius, number);
    view["masksToBounds"] = property(&Layer::setMasksToBounds, boolean);
    view["borderWidth"] = property(&Layer::setBorderWidth, number);
    view["borderColor"] = property(&Layer::setBorderColor, color);
    view["shadowColor"] = property(&Layer::setShadowColor, color);
    view["shadowOpacity"] = property(&Layer::setShadowOpacity, number);
    view["shadowOffset"] = property(&Layer::setShadowOffset, size);
    view["shadowRadius"] = property(&Layer::setShadowRadius, number);
    view["stack"] = [](View& v, const json& j, Context& c, const std::string& p) {
        if (!j.is_object()) c.fail(p, "expected { \"spacing\": ..., \"insets\": [...] }");
        StackLayout stack;
        stack.enabled = true;
        for (auto& [key, value] : j.items()) {
            if (key == "spacing") stack.spacing = number(value, c, p + ".spacing");
            else if (key == "insets") stack.insets = insets(value, c, p + ".insets");
            else c.fail(p + "." + key, "unknown stack field");
        }
        // A cell stacks its content.
        if (auto cell = dynamic_cast<TableViewCell*>(&v)) cell->contentView()->setStackLayout(stack);
        else if (auto item = dynamic_cast<CollectionViewCell*>(&v)) item->contentView()->setStackLayout(stack);
        else v.setStackLayout(stack);
    };
    view["transform"] = [](View& v, const json& j, Context& c, const std::string& p) {
        if (!j.is_object()) c.fail(p, "expected { \"scale\": [sx, sy], \"rotate\": degrees, \"translate\": [x, y] }");
        Transform t;
        // nlohmann::json keeps object keys sorted, so the parts always concatenate as rotate, then
        // scale, then translate, whatever their order in the file; 90 degrees becomes pi/2
        // radians.
        for (auto& [key, value] : j.items()) {
            if (key == "scale") {
                auto n = numbers(value, 2, c, p + ".scale");
                t = t.concat(Transform::scale(n[0], n[1]));
            } else if (key == "rotate") {
                t = t.concat(Transform::rotation(number(value, c, p + ".rotate") * M_PI / 180));
            } else if (key == "translate") {
                auto n = numbers(value, 2, c, p + ".translate");
                t = t.concat(Transform::translation(n[0], n[1]));
            } else {
                c.fail(p + "." + key, "unknown transform field");
            }
        }
        v.setTransform(t);
    };
    view["stackSpacingBefore"] = property(&View::setStackSpacingBefore, number);
}

void labelSetters(SetterTable& label) {
    label["text"] = property(&Label::setText, text);
    label["font"] = property(&Label::setFont, font);
    label["textColor"] = property(&Label::setTextColor, color);
    label["textAlignment"] = property(&Label::setTextAlignment, oneOf<TextAlignment>({
        {"left", TextAlignment::Left}, {"center", TextAlignment::Center}, {"right", TextAlignment::Right},
        {"justified", TextAlignment::Justified}
    }));
    label["numberOfLines"] = [](View& v, const json& j, Context& c, const std::string& p) {
        // Only JSON integers of 0 or more pass, so 2.0 is rejected.
        if (!j.is_number_integer() || j.get<int>() < 0) c.fail(p, "expected a whole number of 0 or more");
        as<Label>(v).setNumberOfLines(j.get<int>());
    };
    label["lineBreakMode"] = property(&Label::setLineBreakMode, oneOf<LineBreakMode>({
        {"wordWrap", LineBreakMode::WordWrap}, {"charWrap", LineBreakMode::CharWrap},
        {"clip", LineBreakMode::Clip}, {"truncateHead", LineBreakMode::TruncateHead},
        {"truncateTail", LineBreakMode::TruncateTail}, {"truncateMiddle", LineBreakMode::TruncateMiddle}
    }));
}

void buttonSetters(SetterTable& button) {
    // Applies one state's title, colour and images with that state passed to each Button setter.
    auto stateValues = [](Button& b, unsigned state, const json& j, Context& c, const std::string& p) {
        if (!j.is_object()) c.fail(p, "expected the values of a state");
        for (auto& [key, value] : j.items()) {
            std::string path = p + "." + key;
            if (key == "title") b.setTitle(text(value, c, path), state);
            else if (key == "titleColor") b.setTitleColor(color(value, c, path), state);
            else if (key == "image") b.setImage(image(value, c, path), state);
            else if (key == "backgroundImage") b.setBackgroundImage(image(value, c, path), state);
            else c.fail(path, "unknown button state field");
        }
    };
    button["buttonType"] = [](View&, const json& j, Context& c, const std::string& p) {
        // Read when the button is made (see buildView); checked here.
        static const std::map<std::string, ButtonType> values = {{"custom", ButtonType::Custom},
                                                                 {"system", ButtonType::System}};
        // The value is only checked here; compileView reads it to decide whether the button is
        // made as a system button.
        enumValue(j, values, c, p);
    };
    // These forms call Button's setters without a state argument.
    button["title"] = [](View& v, const json& j, Context& c, const std::string& p) { as<Button>(v).setTitle(text(j, c, p)); };
    button["titleColor"] = [](View& v, const json& j, Context& c, const std::string& p) {
        as<Button>(v).setTitleColor(color(j, c, p));
    };
    button["font"] = [](View& v, const json& j, Context& c, const std::string& p) {
        as<Button>(v).titleLabel()->setFont(font(j, c, p));
    };
    button["image"] = [](View& v, const json& j, Context& c, const std::string& p) { as<Button>(v).setImage(image(j, c, p)); };
    button["backgroundImage"] = [](View& v, const json& j, Context& c, const std::string& p) {
        as<Button>(v).setBackgroundImage(image(j, c, p));
    };
    button["states"] = [stateValues](View& v, const json& j, Context& c, const std::string& p) {
        static const std::map<std::string, unsigned> states = {{"highlighted", ControlState::Highlighted},
                                                               {"disabled", ControlState::Disabled},
                                                               {"selected", ControlState::Selected}};
        if (!j.is_object()) c.fail(p, "expected states by name");
        for (auto& [key, value] : j.items()) {
            auto it = states.find(key);
            if (it == states.end()) c.fail(p + "." + key, "unknown state (highlighted, disabled, selected)");
            // Each state name is mapped to its ControlState value before its fields are applied.
            stateValues(as<Button>(v), it->second, value, c, p + "." + key);
        }
    };
    button["selected"] = property(&Button::setSelected, boolean);
    button["enabled"] = property(&Button::setEnabled, boolean);
    button["contentHorizontalAlignment"] =
        property(&Button::setContentHorizontalAlignment, oneOf<ContentHorizontalAlignment>({
            {"center", ContentHorizontalAlignment::Center}, {"left", ContentHorizontalAlignment::Left},
            {"right", ContentHorizontalAlignment::Right}, {"fill", ContentHorizontalAlignment::Fill}
        }));
    button["contentEdgeInsets"] = property(&Button::setContentEdgeInsets, insets);
    button["titleEdgeInsets"] = property(&Button::setTitleEdgeInsets, insets);
    button["imageEdgeInsets"] = property(&Button::setImageEdgeInsets, insets);
}

void imageViewSetters(SetterTable& imageView) {
    imageView["image"] = property(&ImageView::setImage, image);
    imageView["highlightedImage"] = property(&ImageView::setHighlightedImage, image);
}

void switchSetters(SetterTable& sw) {
    sw["on"] = [](View& v, const json& j, Context& c, const std::string& p) { as<Switch>(v).setOn(boolean(j, c, p)); };
    sw["onTintColor"] = property(&Switch::setOnTintColor, color);
    sw["enabled"] = property(&Switch::setEnabled, boolean);
}

void spinnerSetters(SetterTable& spinner) {
    spinner["style"] = property(&ActivityIndicator::setStyle, oneOf<ActivityIndicatorStyle>({
        {"white", ActivityIndicatorStyle::White}, {"whiteLarge", ActivityIndicatorStyle::WhiteLarge},
        {"gray", ActivityIndicatorStyle::Gray}
    }));
    spinner["color"] = property(&ActivityIndicator::setColor, color);
    spinner["animating"] = [](View& v, const json& j, Context& c, const std::string& p) {
        // true starts the animation, false stops it.
        if (boolean(j, c, p)) as<ActivityIndicator>(v).startAnimating();
        else as<ActivityIndicator>(v).stopAnimating();
    };
    spinner["hidesWhenStopped"] = property(&ActivityIndicator::setHidesWhenStopped, boolean);
}

void scrollViewSetters(SetterTable& scroll) {
    scroll["contentSize"] = property(&ScrollView::setContentSize, size);
    scroll["scrollEnabled"] = property(&ScrollView::setScrollEnabled, boolean);
    scroll["bounces"] = property(&ScrollView::setBounces, boolean);
    scroll["pagingEnabled"] = property(&ScrollView::setPagingEnabled, boolean);
    scroll["showsVerticalScrollIndicator"] = property(&ScrollView::setShowsVerticalScrollIndicator, boolean);
    scroll["showsHorizontalScrollIndicator"] = property(&ScrollView::setShowsHorizontalScrollIndicator, boolean);
}

void tableViewSetters(SetterTable& table) {
    table["rowHeight"] = property(&TableView::setRowHeight, number);
    table["separatorStyle"] = property(&TableView::setSeparatorStyle, oneOf<TableViewCellSeparatorStyle>({
        {"none", TableViewCellSeparatorStyle::None}, {"singleLine", TableViewCellSeparatorStyle::SingleLine}
    }));
    table["separatorColor"] = property(&TableView::setSeparatorColor, color);
    table["separatorInset"] = property(&TableView::setSeparatorInset, insets);
    table["allowsSelection"] = property(&TableView::setAllowsSelection, boolean);
}

void tableCellSetters(SetterTable& cell) {
    cell["reuseIdentifier"] = property(&TableViewCell::setReuseIdentifier, text);
    cell["selectionStyle"] = property(&TableViewCell::setSelectionStyle, oneOf<TableViewCellSelectionStyle>({
        {"none", TableViewCellSelectionStyle::None}, {"default", TableViewCellSelectionStyle::Default}
    }));
}

void collectionViewSetters(SetterTable& collection) {
    collection["layout"] = [](View& v, const json& j, Context& c, const std::string& p) {
        if (!j.is_object()) c.fail(p, "expected the flow layout's values");
        // A new flow layout per view; an "id" registers it as an object that outlets can
        // reference.
        auto layout = CollectionViewFlowLayout::create();
        for (auto& [key, value] : j.items()) {
            std::string path = p + "." + key;
            if (key == "id") c.addObject(text(value, c, path), layout, path);
            else if (key == "itemSize") layout->itemSize = size(value, c, path);
            else if (key == "minimumLineSpacing") layout->minimumLineSpacing = number(value, c, path);
            else if (key == "minimumInteritemSpacing") layout->minimumInteritemSpacing = number(value, c, path);
            else if (key == "sectionInset") layout->sectionInset = insets(value, c, path);
            else if (key == "scrollDirection") {
                static const std::map<std::string, ScrollDirection> values = {{"vertical", ScrollDirection::Vertical},
                                                                             {"horizontal", ScrollDirection::Horizontal}};
                layout->scrollDirection = enumValue(value, values, c, path);
            } else c.fail(path, "unknown flow layout field");
        }
        as<CollectionView>(v).setCollectionViewLayout(layout);
    };
    collection["allowsSelection"] = property(&CollectionView::setAllowsSelection, boolean);
}

void collectionCellSetters(SetterTable& item) {
    item["reuseIdentifier"] = property(&CollectionViewCell::setReuseIdentifier, text);
}

std::map<std::string, SetterTable>& setters() {
    // Keyed by class name; a registered class without its own table reaches its bases' tables
    // through findFor.
    static std::map<std::string, SetterTable> table = [] {
        std::map<std::string, SetterTable> t;
        viewSetters(t["View"]);
        labelSetters(t["Label"]);
        buttonSetters(t["Button"]);
        imageViewSetters(t["ImageView"]);
        switchSetters(t["Switch"]);
        spinnerSetters(t["ActivityIndicator"]);
        scrollViewSetters(t["ScrollView"]);
        tableViewSetters(t["TableView"]);
        tableCellSetters(t["TableViewCell"]);
        collectionViewSetters(t["CollectionView"]);
        collectionCellSetters(t["CollectionViewCell"]);
        return t;
    }();
    return table;
}

// A property whose value is a view of its own (a table's header and footer): checked with the
// file that holds it, built with the view.
using ViewSetter = void (*)(View&, std::shared_ptr<View>);

// A separate table from the plain setters: a key found here is compiled as a nested view instead
// of being handed to a Setter.
std::map<std::string, std::map<std::string, ViewSetter>>& viewSetters() {
    static std::map<std::string, std::map<std::string, ViewSetter>> table = {
        {"TableView",
         {{"headerView", [](View& v, std::shared_ptr<View> sub) { as<TableView>(v).setTableHeaderView(std::move(sub)); }},
          {"footerView", [](View& v, std::shared_ptr<View> sub) { as<TableView>(v).setTableFooterView(std::move(sub)); }}}}};
    return table;
}

// The entry for `property` in the table of the class or of its nearest base that has one.
template <class Entry>
const Entry* findFor(std::map<std::string, std::map<std::string, Entry>>& table, const std::string& className,
                     const std::string& property) {
    std::string name = className;
    std::set<std::string> seen;
    // seen ends the walk if bases ever form a cycle, and an unknown class ends it too. A
    // TableView's "bounces" is missing from the TableView table, so the walk moves on to
    // ScrollView and finds it there.
    while (!name.empty() && seen.insert(name).second) {
        if (auto it = table.find(name); it != table.end())
            if (auto s = it->second.find(property); s != it->second.end()) return &s->second;
        auto entry = classes().find(name);
        if (entry == classes().end()) break;
        name = entry->second.base;
    }
    return nullptr;
}

// Keys handled by compileView and buildView themselves rather than by setters; "comment" is simply
// ignored.
const std::set<std::string> kStructuralKeys = {"class",   "id",      "frame",       "subviews", "outlets",
                                               "actions", "gestures", "constraints", "comment"};

// viewId is non-null only for file-level constraints, where "view" names the target view; inside a
// view, a "view" key fails as unknown.
std::shared_ptr<LayoutConstraint> buildConstraint(const json& j, Context& c, const std::string& path, std::string* viewId) {
    if (!j.is_object()) c.fail(path, "expected a constraint");
    static const std::map<std::string, LayoutConstraint::Attribute> attributes = {
        {"height", LayoutConstraint::Attribute::Height},
        {"width", LayoutConstraint::Attribute::Width},
        {"top", LayoutConstraint::Attribute::TopSpacing}};
    std::string id;
    std::optional<LayoutConstraint::Attribute> attribute;
    double constant = 0;
    for (auto& [key, value] : j.items()) {
        std::string p = path + "." + key;
        if (key == "id") id = text(value, c, p);
        else if (key == "attribute") attribute = enumValue(value, attributes, c, p);
        else if (key == "constant") constant = number(value, c, p);
        else if (key == "view" && viewId) *viewId = text(value, c, p);
        else c.fail(p, "unknown constraint field");
    }
    if (!attribute) c.fail(path, "the constraint has no attribute (height, width or top)");
    auto constraint = LayoutConstraint::create(*attribute, constant, id);
    // Registered under its id so outlets can reference it.
    if (!id.empty()) c.addObject(id, constraint, path + ".id");
    return constraint;
}

// A view of a layout file as checked once: its class, frame and id, the setter and path of each
// property, its subviews. Building from it looks nothing up; what needs the view itself or the
// owner (constraints, outlets, actions, gestures) is read from the file as the view is built.
struct CompiledView {
    std::string path;
    const ClassEntry* entry = nullptr;
    std::string className;
    bool systemButton = false;
    std::optional<std::string> id;
    std::optional<Rect> frame;
    struct Property {
        const Setter* setter = nullptr;
        const json* value = nullptr;
        std::string path;
        // A view-valued property: its view, checked once with the file.
        ViewSetter setView = nullptr;
        std::shared_ptr<const CompiledView> nested;
    };
    std::vector<Property> properties;
    std::vector<CompiledView> subviews;
    // The parts read as the view is built; null when the file has none.
    const json* constraints = nullptr;
    const json* outlets = nullptr;
    const json* actions = nullptr;
    const json* gestures = nullptr;
};

// Checks all that can be checked without building: the class exists and every non-structural key
// has a setter or view setter. Values are not read here; each setter validates its value when the
// view is built.
CompiledView compileView(const json& j, Context& c, const std::string& path) {
    if (!j.is_object()) c.fail(path, "expected a view object");
    CompiledView v;
    v.path = path;
    auto classIt = j.find("class");
    if (classIt == j.end()) c.fail(path, "the view has no class");
    v.className = text(*classIt, c, path + ".class");
    auto entry = classes().find(v.className);
    if (entry == classes().end()) c.fail(path + ".class", "unknown view class \"" + v.className + "\"");
    v.entry = &entry->second;
    // Only the class named exactly Button gets the system type, and any value other than "system"
    // leaves the class factory in use.
    v.systemButton = v.className == "Button" && j.contains("buttonType") && j["buttonType"] == "system";
    if (auto it = j.find("id"); it != j.end()) v.id = text(*it, c, path + ".id");
    if (auto it = j.find("frame"); it != j.end()) v.frame = rect(*it, c, path + ".frame");
    // Iteration follows nlohmann::json's sorted keys, so setters later run alphabetically, not in
    // file order: "alpha", then "backgroundColor", then "hidden".
    for (auto& [key, value] : j.items()) {
        if (kStructuralKeys.count(key)) continue;
        std::string propertyPath = path + "." + key;
        if (const ViewSetter* setView = findFor(viewSetters(), v.className, key)) {
            // The nested view is compiled now, so its errors surface with this file; it is built
            // afresh each time this view is built.
            auto nested = std::make_shared<CompiledView>(compileView(value, c, propertyPath));
            v.properties.push_back({nullptr, &value, std::move(propertyPath), *setView, std::move(nested)});
            continue;
        }
        const Setter* setter = findFor(setters(), v.className, key);
        if (!setter) c.fail(propertyPath, "unknown property of " + v.className);
        v.properties.push_back({setter, &value, std::move(propertyPath), nullptr, nullptr});
    }
    if (auto it = j.find("subviews"); it != j.end()) {
        if (!it->is_array()) c.fail(path + ".subviews", "expected an array of views");
        for (std::size_t i = 0; i < it->size(); ++i)
            v.subviews.push_back(compileView((*it)[i], c, path + ".subviews[" + std::to_string(i) + "]"));
    }
    // Pointers into j, read by buildView; null when the file has no such part.
    auto part = [&](const char* name) -> const json* {
        auto it = j.find(name);
        return it == j.end() ? nullptr : &*it;
    };
    v.constraints = part("constraints");
    v.outlets = part("outlets");
    v.actions = part("actions");
    v.gestures = part("gestures");
    return v;
}

std::shared_ptr<View> buildView(const CompiledView& v, Context& c) {
    const std::string& path = v.path;
    // A system button has to be created with its type, so it bypasses the class factory.
    std::shared_ptr<View> view = v.systemButton ? Button::create({}, ButtonType::System) : v.entry->factory();
    if (!view) c.fail(path + ".class", "the class \"" + v.className + "\" made no view");
    if (!v.entry->checked) checkDerivesFromBase(v.className, *view);
    // Recorded before its nested views and subviews, so awakeFromNib later runs on parents before
    // children.
    c.created.push_back(view);

    if (v.id) c.addObject(*v.id, view, path + ".id");
    // The frame is set before any property, so setters such as transform apply on top of it.
    if (v.frame) view->setFrame(*v.frame);
    for (const auto& property : v.properties) {
        // Nested views are built with the same Context, so their ids, outlets and actions join
        // this load.
        if (property.nested) property.setView(*view, buildView(*property.nested, c));
        else (*property.setter)(*view, *property.value, c, property.path);
    }

    if (const json* it = v.constraints) {
        if (!it->is_array()) c.fail(path + ".constraints", "expected an array of constraints");
        for (std::size_t i = 0; i < it->size(); ++i)
            view->addConstraint(buildConstraint((*it)[i], c, path + ".constraints[" + std::to_string(i) + "]", nullptr));
    }

    if (!v.subviews.empty()) {
        View* parent = view.get();
        // A cell's subviews go into its content view.
        if (auto cell = dynamic_cast<TableViewCell*>(view.get())) parent = cell->contentView().get();
        else if (auto item = dynamic_cast<CollectionViewCell*>(view.get())) parent = item->contentView().get();
        for (const auto& sub : v.subviews) parent->addSubview(buildView(sub, c));
    }

    if (const json* it = v.outlets) {
        if (!it->is_object()) c.fail(path + ".outlets", "expected outlets by name");
        // Deferred because an outlet may name an id defined later in the file.
        c.viewOutlets.push_back({view, it, path + ".outlets"});
    } else if (dynamic_cast<NibOwner*>(view.get())) {
        static const json none = json::object();
        c.viewOutlets.push_back({view, &none, path + ".outlets"});
    }

    if (const json* it = v.actions) {
        auto control = std::dynamic_pointer_cast<Control>(view);
        if (!control) c.fail(path + ".actions", v.className + " is no control and sends no actions");
        if (!it->is_array()) c.fail(path + ".actions", "expected an array of actions");
        for (std::size_t i = 0; i < it->size(); ++i) {
            std::string p = path + ".actions[" + std::to_string(i) + "]";
            const json& a = (*it)[i];
            if (!a.is_object()) c.fail(p, "expected an action");
            // Defaults: the touchUpInside event and the owner as target.
            PendingAction pending{control, nullptr, ControlEvent::TouchUpInside, "", "owner", p};
            for (auto& [key, value] : a.items()) {
                if (key == "event") pending.events = controlEvents(value, c, p + ".event");
                else if (key == "action") pending.action = text(value, c, p + ".action");
                else if (key == "target") pending.target = text(value, c, p + ".target");
                else c.fail(p + "." + key, "unknown action field");
            }
            if (pending.action.empty()) c.fail(p, "the action has no name");
            c.actions.push_back(std::move(pending));
        }
    }

    if (const json* it = v.gestures) {
        if (!it->is_array()) c.fail(path + ".gestures", "expected an array of gestures");
        for (std::size_t i = 0; i < it->size(); ++i) {
            std::string p = path + ".gestures[" + std::to_string(i) + "]";
            const json& g = (*it)[i];
            if (!g.is_object()) c.fail(p, "expected a gesture");
            std::string kind, action, target = "owner", id;
            for (auto& [key, value] : g.items()) {
                if (key == "kind") kind = text(value, c, p + ".kind");
                else if (key == "action") action = text(value, c, p + ".action");
                else if (key == "target") target = text(value, c, p + ".target");
                else if (key == "id") id = text(value, c, p + ".id");
                else c.fail(p + "." + key, "unknown gesture field");
            }
            std::shared_ptr<GestureRecognizer> recognizer;
            if (kind == "tap") recognizer = std::make_shared<TapGestureRecognizer>();
            else if (kind == "swipeLeft") recognizer = std::make_shared<SwipeGestureRecognizer>(TargetAction{}, SwipeDirection::Left);
            else if (kind == "swipeRight") recognizer = std::make_shared<SwipeGestureRecognizer>(TargetAction{}, SwipeDirection::Right);
            else if (kind == "swipeUp") recognizer = std::make_shared<SwipeGestureRecognizer>(TargetAction{}, SwipeDirection::Up);
            else if (kind == "swipeDown") recognizer = std::make_shared<SwipeGestureRecognizer>(TargetAction{}, SwipeDirection::Down);
            else if (kind == "pan") recognizer = std::make_shared<PanGestureRecognizer>();
            else c.fail(p + ".kind", "\"" + kind + "\" is no gesture (tap, swipeLeft, swipeRight, swipeUp, swipeDown, pan)");
            // A gesture id lets outlets and action targets reach the recognizer.
            if (!id.empty()) c.addObject(id, recognizer, p + ".id");
            view->addGestureRecognizer(recognizer);
            // The recognizer is attached even without an action; only named actions are queued.
            if (!action.empty()) c.actions.push_back({nullptr, recognizer, 1, action, target, p});
        }
    }
    return view;
}

// Connects an outlet table (the owner's or a view's own) and checks the required ones.
void connectOutlets(NibOwner& owner, const std::shared_ptr<View>& self, const json& table, Context& c,
                    const std::string& path) {
    auto declared = owner.outlets();
    std::vector<bool> connected(declared.size());
    for (auto& [name, value] : table.items()) {
        auto p = [&] { return path + "." + name; };  // only errors name it
        auto it = std::find_if(declared.begin(), declared.end(), [&](const Outlet& o) { return o.name == name; });
        if (it == declared.end()) c.fail(p(), owner.nibOwnerName() + " declares no outlet \"" + name + "\"");
        if (!value.is_string()) c.fail(p(), "expected a text");
        const auto& id = value.get_ref<const std::string&>();
        std::shared_ptr<Object> object;
        // "self" means the view only for a view's own table; for the owner self is null and the
        // lookup below fails, as addObject never stores "self".
        if (id == "self" && self) object = self;
        else if (auto found = c.objects.find(id); found != c.objects.end()) object = found->second;
        else c.fail(p(), "no object with the id \"" + id + "\"");
        // connect reports whether the outlet took the object; a refusal is reported as a type
        // mismatch.
        if (!it->connect(object))
            c.fail(p(), "the outlet \"" + name + "\" expects " + (it->type ? typeName(*it->type) : std::string("another type")) + ", found " + object->className());
        connected[static_cast<std::size_t>(it - declared.begin())] = true;
    }
    for (std::size_t i = 0; i < declared.size(); ++i)
        if (declared[i].required && !connected[i])
            c.fail(path, "the required outlet \"" + declared[i].name + "\" of " + owner.nibOwnerName() + " is not connected");
}

// A layout file checked once; its views point into `doc`, so it stays where it was made.
struct Document {
    json doc;
    std::vector<CompiledView> views;
    Document() = default;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
};

void compile(Document& document, Context& c) {
    const json& doc = document.doc;
    if (!doc.is_object()) c.fail("", "the file must hold a JSON object");
    // Only views, outlets, constraints and comment are allowed at the top level.
    for (auto& [key, value] : doc.items())
        if (key != "views" && key != "outlets" && key != "constraints" && key != "comment")
            c.fail(key, "unknown field of a layout file");
    auto views = doc.find("views");
    if (views == doc.end() || !views->is_array() || views->empty()) c.fail("views", "expected at least one view");
    for (std::size_t i = 0; i < views->size(); ++i)
        document.views.push_back(compileView((*views)[i], c, "views[" + std::to_string(i) + "]"));
}

// Files by resource folder and name, checked.
std::map<std::string, std::unique_ptr<Document>>& documentCache() {
    // Keyed by resource root and name, so the same name under another root is compiled separately;
    // cleared whenever a class is registered.
    static std::map<std::string, std::unique_ptr<Document>> cache;
    return cache;
}

// All top-level views are built first so every id exists; file-level constraints, owner outlets,
// view outlets and actions are then connected in that order, and awakeFromNib runs only after all
// of them.
NibContents instantiate(const Document& document, Context& c) {
    const json& doc = document.doc;
    NibContents contents;
    for (const auto& view : document.views) contents.topLevelViews.push_back(buildView(view, c));

    if (auto it = doc.find("constraints"); it != doc.end()) {
        if (!it->is_array()) c.fail("constraints", "expected an array of constraints");
        for (std::size_t i = 0; i < it->size(); ++i) {
            std::string p = "constraints[" + std::to_string(i) + "]";
            std::string viewId;
            auto constraint = buildConstraint((*it)[i], c, p, &viewId);
            if (viewId.empty()) c.fail(p, "the constraint names no view");
            auto target = c.objects.find(viewId);
            // An id of a non-view object, such as a flow layout or recognizer, casts to null and
            // fails the same way.
            auto view = target == c.objects.end() ? nullptr : std::dynamic_pointer_cast<View>(target->second);
            if (!view) c.fail(p + ".view", "no view with the id \"" + viewId + "\"");
            view->addConstraint(constraint);
        }
    }

    // Outlets of the owner.
    if (auto it = doc.find("outlets"); it != doc.end()) {
        if (!it->is_object()) c.fail("outlets", "expected outlets by name");
        // Without an owner only an empty table passes.
        if (!c.owner && !it->empty()) c.fail("outlets", "the file connects owner outlets but is loaded without an owner");
        if (c.owner) connectOutlets(*c.owner, nullptr, *it, c, "outlets");
    } else if (c.owner) {
        // An owner with no table in the file still has its required outlets checked.
        connectOutlets(*c.owner, nullptr, json::object(), c, "outlets");
    }
    // Outlets of views that own some.
    for (auto& pending : c.viewOutlets) {
        auto owner = dynamic_cast<NibOwner*>(pending.view.get());
        if (!owner) {
            // A non-owner view passes only if its table is empty.
            if (pending.table->empty()) continue;
            c.fail(pending.path, pending.view->className() + " declares no outlets");
        }
        connectOutlets(*owner, pending.view, *pending.table, c, pending.path);
    }
    // Actions.
    for (auto& pending : c.actions) {
        NibOwner* target = nullptr;
        if (pending.target == "owner") {
            target = c.owner;
            if (!target) c.fail(pending.path, "the action \"" + pending.action + "\" targets the owner, but the file is loaded without one");
        } else {
            auto it = c.objects.find(pending.target);
            if (it == c.objects.end()) c.fail(pending.path + ".target", "no object with the id \"" + pending.target + "\"");
            // A target id must name an object that declares actions.
            target = dynamic_cast<NibOwner*>(it->second.get());
            if (!target) c.fail(pending.path + ".target", it->second->className() + " declares no actions");
        }
        auto declared = target->actions();
        auto it = std::find_if(declared.begin(), declared.end(), [&](const Action& a) { return a.name == pending.action; });
        if (it == declared.end())
            c.fail(pending.path + ".action", target->nibOwnerName() + " declares no action \"" + pending.action + "\"");
        // The handler comes from the target's declared action of that name.
        TargetAction ta{target->nibOwnerReference(), true, it->handler, pending.action};
        if (pending.control) pending.control->addTarget(ta, pending.events);
        else pending.recognizer->addTarget(ta);
    }
    contents.objectsById = c.objects;
    // Runs in creation order, once every constraint, outlet and action is connected.
    for (auto& view : c.created) view->awakeFromNib();
    return contents;
}

std::filesystem::path layoutPath(const std::string& name) {
    // resources root/layouts/name.json first, then resources::pathFor; if neither exists the
    // direct path is still returned so the error names it.
    auto direct = foundation::resources::root() / "layouts" / (name + ".json");
    if (std::filesystem::exists(direct)) return direct;
    if (auto found = foundation::resources::pathFor(name, "json")) return *found;
    return direct;
}

json parse(const std::string& file, const std::string& text) {
    try {
        return json::parse(text);
    } catch (const json::parse_error& e) {
        // A parse error is reported with no field path.
        throw LayoutError(file, "", std::string("malformed JSON: ") + e.what());
    }
}

}  // namespace

void ViewRegistry::registerClass(const std::string& name, const std::string& baseName, Factory factory,
                                 TypeCheck isA) {
    foundation::RunLoop::main().requireMainThread("ViewRegistry::registerClass");
    // An empty base name means View; the base must already be registered.
    const std::string base = baseName.empty() ? "View" : baseName;
    auto baseEntry = classes().find(base);
    if (baseEntry == classes().end())
        throw std::logic_error("layout classes: \"" + name + "\" names the unknown base class \"" + base + "\"");
    // Without a check of its own, the class uses its base's type check.
    if (!isA) isA = baseEntry->second.isA;
    // Registering again replaces the entry; a class named as its own base has nothing to check, so
    // it starts as checked.
    classes()[name] = {base, std::move(factory), isA, name == base};
    // Checked files name setters found through the classes' bases, which may have changed.
    documentCache().clear();
}

bool ViewRegistry::isRegistered(const std::string& name) {
    return classes().count(name) > 0;
}

std::vector<std::string> ViewRegistry::classNames() {
    std::vector<std::string> names;
    // Names come sorted, as the table is a std::map.
    for (auto& [name, entry] : classes()) names.push_back(name);
    return names;
}

namespace {
std::map<std::string, NibRegistry::OwnerFactory>& owners() {
    static std::map<std::string, NibRegistry::OwnerFactory> table;
    return table;
}
}  // namespace

void NibRegistry::registerOwner(const std::string& nibName, OwnerFactory factory) {
    foundation::RunLoop::main().requireMainThread("NibRegistry::registerOwner");
    // A later registration under the same name replaces the factory.
    owners()[nibName] = std::move(factory);
}

bool NibRegistry::hasOwner(const std::string& nibName) {
    return owners().count(nibName) > 0;
}

std::shared_ptr<NibOwner> NibRegistry::makeOwner(const std::string& nibName) {
    auto it = owners().find(nibName);
    // null when no owner is registered or its factory is empty.
    if (it == owners().end() || !it->second) return nullptr;
    return it->second();
}

std::vector<std::string> NibRegistry::nibNames() {
    std::vector<std::string> names;
    for (auto& [name, factory] : owners()) names.push_back(name);
    return names;
}

NibContents Nib::load(const std::string& name, NibOwner* owner) {
    // The class, owner and file tables have no lock.
    foundation::RunLoop::main().requireMainThread("Nib::load");
    std::string file = name + ".json";
    Context c;
    c.file = file;
    c.owner = owner;
    auto& cache = documentCache();
    // The newline keeps root and name apart in the key.
    const std::string key = foundation::resources::root().string() + '\n' + name;
    auto cached = cache.find(key);
    if (cached == cache.end()) {
        auto path = layoutPath(name);
        std::ifstream in(path, std::ios::binary);
        if (!in) throw LayoutError(file, "", "no layout file at " + path.string());
        std::stringstream text;
        text << in.rdbuf();
        auto document = std::make_unique<Document>();
        document->doc = parse(file, text.str());
        // compile throws before the emplace below, so a file that fails its checks is never
        // cached.
        compile(*document, c);
        cached = cache.emplace(key, std::move(document)).first;
    }
    // Each load builds new views from the cached Document with its own Context.
    return instantiate(*cached->second, c);
}

NibContents Nib::loadFromText(const std::string& fileName, const std::string& text, NibOwner* owner) {
    foundation::RunLoop::main().requireMainThread("Nib::loadFromText");
    Context c;
    c.file = fileName;
    c.owner = owner;
    // Not cached; the Document lives on the stack through instantiate, which its views need.
    Document document;
    document.doc = parse(fileName, text);
    compile(document, c);
    return instantiate(document, c);
}

bool Nib::exists(const std::string& name) {
    return std::filesystem::exists(layoutPath(name));
}

void Nib::checkRegistered() {
    for (const auto& name : NibRegistry::nibNames()) {
        // A fresh owner from each factory, or null when the factory is empty; the first file that
        // fails throws out of this loop.
        auto owner = NibRegistry::makeOwner(name);
        load(name, owner.get());
    }
}

}  // namespace ui
