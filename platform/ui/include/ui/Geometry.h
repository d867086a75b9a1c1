#pragma once
// Points, sizes, rectangles, insets, colours, 2D transforms and index paths: the value types
// of the view layer. Every length is in points (double); the screen's scale turns points into
// pixels only when drawing.
#include <algorithm>
#include <cmath>
#include <compare>
#include <cstdint>
#include <string>

namespace ui {

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
    Point operator+(Point o) const { return {x + o.x, y + o.y}; }
    Point operator-(Point o) const { return {x - o.x, y - o.y}; }
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(Point o, Size s) : origin(o), size(s) {}
    Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}

    double x() const { return origin.x; }
    double y() const { return origin.y; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    double minX() const { return origin.x; }
    double minY() const { return origin.y; }
    double maxX() const { return origin.x + size.width; }
    double maxY() const { return origin.y + size.height; }
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }
    Point center() const { return {midX(), midY()}; }
    bool isEmpty() const { return size.width <= 0 || size.height <= 0; }

    // Half-open on the far edges, as hit testing expects.
    bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    bool intersects(const Rect& r) const {
        return !isEmpty() && !r.isEmpty() && minX() < r.maxX() && r.minX() < maxX() && minY() < r.maxY() &&
               r.minY() < maxY();
    }
    Rect intersection(const Rect& r) const {
        double x0 = std::max(minX(), r.minX()), y0 = std::max(minY(), r.minY());
        double x1 = std::min(maxX(), r.maxX()), y1 = std::min(maxY(), r.maxY());
        if (x1 <= x0 || y1 <= y0) return {};
        return {x0, y0, x1 - x0, y1 - y0};
    }
    Rect offsetBy(double dx, double dy) const { return {origin.x + dx, origin.y + dy, size.width, size.height}; }
    Rect insetBy(double dx, double dy) const {
        return {origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy};
    }
    bool operator==(const Rect&) const = default;
};

struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    bool operator==(const EdgeInsets&) const = default;
    Rect inset(const Rect& r) const {
        return {r.x() + left, r.y() + top, r.width() - left - right, r.height() - top - bottom};
    }
};

// Straight (not premultiplied) RGBA, each channel in 0..1.
struct Color {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 0;

    // From 0-255 channel values and an alpha in 0..1.
    static Color rgb255(double r, double g, double b, double alpha = 1.0) {
        return {r / 255.0, g / 255.0, b / 255.0, alpha};
    }
    static Color white(double w = 1.0, double alpha = 1.0) { return {w, w, w, alpha}; }
    static Color black(double alpha = 1.0) { return {0, 0, 0, alpha}; }
    static Color clear() { return {0, 0, 0, 0}; }
    // "#RRGGBB" or "#RRGGBBAA"; false when the text is no such colour.
    static bool parseHex(const std::string& text, Color& out);

    Color withAlpha(double alpha) const { return {r, g, b, alpha}; }
    bool isClear() const { return a <= 0; }
    bool operator==(const Color&) const = default;
};

// An affine transform: x' = a*x + c*y + tx, y' = b*x + d*y + ty. The layer applies it about
// the view's anchor point, as on the phone platforms.
struct Transform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static Transform identity() { return {}; }
    static Transform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static Transform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static Transform rotation(double radians) {
        double cs = std::cos(radians), sn = std::sin(radians);
        return {cs, sn, -sn, cs, 0, 0};
    }
    bool isIdentity() const { return *this == Transform{}; }
    // This transform followed by `then`.
    Transform concat(const Transform& then) const {
        return {a * then.a + b * then.c,
                a * then.b + b * then.d,
                c * then.a + d * then.c,
                c * then.b + d * then.d,
                tx * then.a + ty * then.c + then.tx,
                tx * then.b + ty * then.d + then.ty};
    }
    Transform scaledBy(double sx, double sy) const { return scale(sx, sy).concat(*this); }
    Transform translatedBy(double x, double y) const { return translation(x, y).concat(*this); }
    Transform inverted() const {
        double det = a * d - b * c;
        if (det == 0) return *this;
        return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
    }
    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    bool operator==(const Transform&) const = default;
};

// A row (or item) in a section of a table or collection view.
struct IndexPath {
    int section = 0;
    int row = 0;
    int item() const { return row; }
    static IndexPath forRow(int row, int section = 0) { return {section, row}; }
    static IndexPath forItem(int item, int section = 0) { return {section, item}; }
    auto operator<=>(const IndexPath&) const = default;
};

}  // namespace ui
