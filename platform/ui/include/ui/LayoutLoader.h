#pragma once
// Layout files (the "nibs"): resources/layouts/<Name>.json, loaded for an owner object.
//
// Format. A file is one JSON object:
//   {
//     "views":       [ VIEW, ... ],          the top-level views, in order (at least one)
//     "outlets":     { "name": "id", ... },  the owner's outlets -> ids of objects in the file
//     "constraints": [ CONSTRAINT, ... ],     optional, constraints outside any view
//     "comment": "..."                        optional, for people (also allowed in a VIEW)
//   }
//   VIEW = {
//     "class": "Label",                      a registered view class (ViewRegistry), required
//     "id": "title",                         unique in the file; what outlets and actions name
//     "frame": [x, y, width, height],        in the superview (default all 0)
//     "subviews": [ VIEW, ... ],             for cells they go into the cell's content view
//     "outlets": { "name": "id" },           outlets of this object itself (a view class that
//                                            is a NibOwner, e.g. a cell); "self" names the view
//     "actions": [ { "event": "touchUpInside", "action": "goBack", "target": "owner" } ],
//                                            controls only; target "owner" (default) or an id
//     "gestures": [ { "kind": "tap", "action": "showBigPic", "target": "owner", "id": "..." } ],
//                                            kind tap | swipeLeft | swipeRight | swipeUp |
//                                            swipeDown | pan
//     "constraints": [ CONSTRAINT, ... ],    constraints on this view
//     ...properties of the class (below)
//   }
//   CONSTRAINT = { "id": "pictureHeight", "attribute": "height" | "width" | "top", "constant": 100,
//                  "view": "id" (only outside a view) }
//
// Properties. Colours are "#RRGGBB", "#RRGGBBAA", a name (clear, white, black, red, green, blue,
// gray, lightGray, darkGray) or [r, g, b] / [r, g, b, alpha] with 0-255 channels and alpha 0..1.
// Fonts are { "family": "迷你简卡通", "size": 17, "bold": false } or the text "system 17" /
// "迷你简卡通 17"; the family "system" is the platform's font. Images are bundle file names;
// a missing image is logged and leaves the image empty. Insets are [top, left, bottom, right].
//   every view:  backgroundColor, alpha, hidden, tag, clipsToBounds, userInteractionEnabled,
//                contentMode (scaleToFill, scaleAspectFit, scaleAspectFill, center, top, ...),
//                autoresizing (a list of flexibleLeftMargin, flexibleWidth, flexibleRightMargin,
//                flexibleTopMargin, flexibleHeight, flexibleBottomMargin, or "all"),
//                cornerRadius, masksToBounds, borderWidth, borderColor, shadowColor,
//                shadowOpacity, shadowOffset [w, h], shadowRadius,
//                stack { "spacing": 8, "insets": [t, l, b, r] }, stackSpacingBefore,
//                transform { "scale": [sx, sy], "rotate": degrees, "translate": [x, y] } (in that order)
//   Label:       text, font, textColor, textAlignment (left, center, right, justified),
//                numberOfLines, lineBreakMode (wordWrap, charWrap, clip, truncateHead,
//                truncateTail, truncateMiddle)
//   Button:      buttonType (custom, system), title, titleColor, font, image, backgroundImage,
//                states { "selected" | "highlighted" | "disabled": { title, titleColor, image,
//                backgroundImage } }, selected, enabled, contentHorizontalAlignment (center, left,
//                right, fill), contentEdgeInsets, titleEdgeInsets, imageEdgeInsets
//   ImageView:   image, highlightedImage
//   Switch:      on, onTintColor, enabled
//   ActivityIndicator: style (white, whiteLarge, gray), color, animating, hidesWhenStopped
//   ScrollView:  contentSize [w, h], scrollEnabled, bounces, pagingEnabled,
//                showsVerticalScrollIndicator, showsHorizontalScrollIndicator
//   TableView:   rowHeight, separatorStyle (none, singleLine), separatorColor, separatorInset,
//                allowsSelection, headerView VIEW, footerView VIEW
//   TableViewCell: reuseIdentifier, selectionStyle (none, default)
//   CollectionView: layout { "id", "itemSize": [w, h], "minimumLineSpacing",
//                "minimumInteritemSpacing", "sectionInset": [t, l, b, r],
//                "scrollDirection": "vertical" | "horizontal" }, allowsSelection
//   CollectionViewCell: reuseIdentifier
// A registered subclass takes the properties of the class it was registered under.
//
// Checks. The file must parse; every class must be registered; every property must belong to
// its class and have the right type; ids must be unique; every outlet and action must be one
// that its owner declares, and outlets must point at objects of the declared type; every
// required outlet of the owner must be connected. Any failure throws LayoutError naming the
// file and the field (a JSON path such as views[0].subviews[2].font).
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "foundation/Value.h"
#include "ui/View.h"

namespace ui {

class LayoutError : public std::runtime_error {
public:
    LayoutError(std::string file, std::string field, const std::string& message);
    const std::string& file() const { return m_file; }
    const std::string& field() const { return m_field; }

private:
    std::string m_file;
    std::string m_field;
};

// An outlet an owner declares: a name, the type it expects and where the object goes.
struct Outlet {
    std::string name;
    const std::type_info* type = nullptr;  // what it holds; named only in errors
    std::function<bool(const std::shared_ptr<Object>&)> connect;  // false: the object has the wrong type
    bool required = true;
    std::function<std::shared_ptr<Object>()> get;  // what the outlet holds now (tests)
};

template <class T>
Outlet outlet(std::string name, std::shared_ptr<T>& field, bool required = true) {
    return {std::move(name), &typeid(T),
            [&field](const std::shared_ptr<Object>& object) {
                auto typed = std::dynamic_pointer_cast<T>(object);
                if (!typed) return false;
                field = std::move(typed);
                return true;
            },
            required, [&field]() -> std::shared_ptr<Object> { return field; }};
}

template <class T>
Outlet outlet(std::string name, std::weak_ptr<T>& field, bool required = true) {
    return {std::move(name), &typeid(T),
            [&field](const std::shared_ptr<Object>& object) {
                auto typed = std::dynamic_pointer_cast<T>(object);
                if (!typed) return false;
                field = typed;
                return true;
            },
            required, [&field]() -> std::shared_ptr<Object> { return field.lock(); }};
}

// An action an owner declares, called with the sender.
struct Action {
    std::string name;
    ActionHandler handler;
};

template <class C, class Base>
Action action(std::string name, C* self, void (Base::*method)(Object*)) {
    Base* receiver = self;
    return {std::move(name), [receiver, method](Object* sender) { (receiver->*method)(sender); }};
}

// The object a layout file is loaded for (a screen controller, a cell, a dialog): it declares its
// outlets and actions in small tables, checked when the file loads.
class NibOwner {
public:
    virtual ~NibOwner() = default;
    virtual std::vector<Outlet> outlets() { return {}; }
    virtual std::vector<Action> actions() { return {}; }
    // The reference that controls and recognisers keep to call the owner's actions: they do
    // nothing once it has expired.
    virtual std::weak_ptr<void> nibOwnerReference() = 0;
    // For messages.
    virtual std::string nibOwnerName() const;
};

// View classes by the name layout files use. The platform's kinds are registered already;
// a subclass registers under its own name with the name of the class whose properties it takes:
//   ui::ViewRegistry::registerClass<AnswerCell>("AnswerCell", "TableViewCell");
class ViewRegistry {
public:
    using Factory = std::function<std::shared_ptr<View>()>;
    using TypeCheck = bool (*)(const View&);
    // Throws std::logic_error, naming the class and the base, when the base is unknown; the first
    // view a layout makes of the class is checked to be of the base class (a logic_error naming
    // both when not). `isA` tells views of the new class, for classes registered on it later;
    // without it the base's check stands in.
    static void registerClass(const std::string& name, const std::string& baseName, Factory factory,
                              TypeCheck isA = nullptr);
    template <class T>
    static void registerClass(const std::string& name, const std::string& baseName) {
        static_assert(std::is_base_of_v<View, T>, "layout classes are views");
        registerClass(
            name, baseName, [] { return std::make_shared<T>(); },
            [](const View& view) { return dynamic_cast<const T*>(&view) != nullptr; });
    }
    static bool isRegistered(const std::string& name);
    static std::vector<std::string> classNames();
};

// Owners by nib name, so that every layout file can be loaded against its owner in a test. A
// factory that returns nullptr means the file loads without an owner (a cell's layout).
class NibRegistry {
public:
    using OwnerFactory = std::function<std::shared_ptr<NibOwner>()>;
    static void registerOwner(const std::string& nibName, OwnerFactory factory);
    static bool hasOwner(const std::string& nibName);
    static std::shared_ptr<NibOwner> makeOwner(const std::string& nibName);
    static std::vector<std::string> nibNames();
};

// What a loaded file gives back.
struct NibContents {
    std::vector<std::shared_ptr<View>> topLevelViews;
    std::map<std::string, std::shared_ptr<Object>> objectsById;

    template <class T>
    std::shared_ptr<T> object(const std::string& id) const {
        auto it = objectsById.find(id);
        return it == objectsById.end() ? nullptr : std::dynamic_pointer_cast<T>(it->second);
    }
};

class Nib {
public:
    // Loads resources/layouts/<name>.json (found through foundation::resources) for the owner
    // (nullptr: no owner; then the file may name no owner outlets or owner actions).
    static NibContents load(const std::string& name, NibOwner* owner);
    // The same from text, for tests; `fileName` is what errors name.
    static NibContents loadFromText(const std::string& fileName, const std::string& text, NibOwner* owner);
    static bool exists(const std::string& name);
    // Loads every registered layout file (NibRegistry) against a new owner of its own and drops
    // it: the first file that is missing or does not fit its owner throws its LayoutError. The
    // program runs this before its window opens.
    static void checkRegistered();
};

}  // namespace ui
