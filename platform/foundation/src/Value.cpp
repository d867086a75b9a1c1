/*
 * Implements Value, a variant over null, bool, 64-bit integer, double, string, bytes, date, array
 * and dictionary. Reading a Value as the wrong kind never fails: it gives zero, false, null or a
 * shared empty constant. JSON is parsed by an event-driven builder that rejects nesting past
 * kMaxNestingDepth. Output goes through nlohmann, where data becomes Base64, dates become seconds
 * and non-finite doubles become null. description renders values in property-list style.
 */
#include "foundation/Value.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>

#include <nlohmann/json.hpp>

namespace foundation {

namespace {
// Shared empties that the reference-returning accessors hand out when the Value is of another
// kind.
const std::string kEmptyString;
const Bytes kEmptyBytes;
const Value::Array kEmptyArray;
const Value::Dictionary kEmptyDictionary;
const Value kNull;

// Values above the int64 range clamp to its maximum: 2^64-1 gives INT64_MAX.
std::int64_t clampToInt64(unsigned long long v) {
    return v > static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max())
               ? std::numeric_limits<std::int64_t>::max()
               : static_cast<std::int64_t>(v);
}

// NaN gives 0, out-of-range values saturate, and the rest truncate toward zero, so -2.7 gives -2.
std::int64_t truncateDouble(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    if (d <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}

// A whole number under 1e15 prints without exponent or decimals, so 3.0 gives "3". Other values
// take the lowest precision that parses back equal, so 0.1 gives "0.1". NaN never compares equal,
// so it falls through to the 17-digit form.
std::string formatDouble(double d) {
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) {
        return std::to_string(static_cast<long long>(d));
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.17g", d);
    // Shortest form that reads back the same.
    for (int precision = 1; precision <= 17; ++precision) {
        char shortBuf[32];
        std::snprintf(shortBuf, sizeof shortBuf, "%.*g", precision, d);
        if (std::strtod(shortBuf, nullptr) == d) return shortBuf;
    }
    return buf;
}

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Packs each three bytes into 24 bits and writes four characters, padding a short group with '=':
// the single byte 0x4D gives "TQ==".
std::string base64(const Bytes& data) {
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < data.size(); i += 3) {
        unsigned n = data[i] << 16;
        if (i + 1 < data.size()) n |= data[i + 1] << 8;
        if (i + 2 < data.size()) n |= data[i + 2];
        out += kBase64[(n >> 18) & 63];
        out += kBase64[(n >> 12) & 63];
        out += i + 1 < data.size() ? kBase64[(n >> 6) & 63] : '=';
        out += i + 2 < data.size() ? kBase64[n & 63] : '=';
    }
    return out;
}

// Builds the Value straight from the parser's events, with no tree of the parser's own and no
// recursion: a container past the depth limit stops the parse before anything is built for it.
class ValueBuilder {
public:
    using json = nlohmann::json;

    // Stays empty until the outermost value is finished.
    std::optional<Value> result;

    bool null() { return put(Value()); }
    bool boolean(bool b) { return put(Value(b)); }
    bool number_integer(json::number_integer_t i) { return put(Value(static_cast<std::int64_t>(i))); }
    // Unsigned numbers above the int64 range are clamped rather than rejected.
    bool number_unsigned(json::number_unsigned_t u) { return put(Value(clampToInt64(u))); }
    bool number_float(json::number_float_t d, const json::string_t&) { return put(Value(d)); }
    bool string(json::string_t& s) { return put(Value(std::move(s))); }
    bool binary(json::binary_t& b) { return put(Value(Bytes(b.begin(), b.end()))); }
    bool start_object(std::size_t) { return open(Value(Value::Dictionary{})); }
    // The key waits in the innermost container's slot until the next put consumes it.
    bool key(json::string_t& k) {
        m_keys.back() = std::move(k);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Value(Value::Array{})); }
    bool end_array() { return close(); }
    // Returning false stops sax_parse, so parseJson returns nullopt.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    bool open(Value container) {
        // Depth counts the containers still open, so a document that opens one more than
        // kMaxNestingDepth is rejected as a whole.
        if (m_open.size() >= static_cast<std::size_t>(kMaxNestingDepth)) return false;
        m_open.push_back(std::move(container));
        m_keys.emplace_back();
        return true;
    }
    bool close() {
        Value done = std::move(m_open.back());
        m_open.pop_back();
        m_keys.pop_back();
        return put(std::move(done));
    }
    // With nothing open, the value is the whole document.
    bool put(Value v) {
        if (m_open.empty()) {
            result = std::move(v);
            return true;
        }
        Value& parent = m_open.back();
        // A repeated key keeps its last value, as the parser's own tree does.
        if (parent.isArray()) parent.mutableArray().push_back(std::move(v));
        else parent.mutableDictionary().insert_or_assign(std::move(m_keys.back()), std::move(v));
        return true;
    }

    std::vector<Value> m_open;
    std::vector<std::string> m_keys;
};

template <typename Iterator>
std::optional<Value> parseJson(Iterator first, Iterator last) {
    ValueBuilder builder;
    if (!nlohmann::json::sax_parse(first, last, &builder)) return std::nullopt;
    return std::move(builder.result);
}

// The conversion loses kinds: data comes back from JSON as a string and dates as numbers. It
// recurses per level, which is why toJson checks depth before calling it.
nlohmann::json toNlohmann(const Value& v) {
    switch (v.kind()) {
    case Value::Kind::Null: return nullptr;
    case Value::Kind::Bool: return v.asBool();
    case Value::Kind::Integer: return v.asInt();
    case Value::Kind::Double: return std::isfinite(v.asDouble()) ? nlohmann::json(v.asDouble()) : nlohmann::json(nullptr);
    case Value::Kind::String: return v.asString();
    case Value::Kind::Data: return base64(v.asData());
    case Value::Kind::Date: return v.asDate().secondsSince1970;
    case Value::Kind::Array: {
        auto a = nlohmann::json::array();
        for (const auto& e : v.asArray()) a.push_back(toNlohmann(e));
        return a;
    }
    case Value::Kind::Dictionary: {
        auto o = nlohmann::json::object();
        for (const auto& [k, e] : v.asDictionary()) o[k] = toNlohmann(e);
        return o;
    }
    }
    return nullptr;
}

// As dates print in property-list descriptions: "2015-05-03 09:05:00 +0000".
std::string dateDescription(Date date) {
    std::time_t t = static_cast<std::time_t>(std::floor(date.secondsSince1970));
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[40];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S +0000", &tm);
    return buf;
}

void describe(const Value& v, std::string& out, int indent);

// A non-empty string of letters, digits, '_', '.' or bytes from 0x80 up prints bare. Anything else
// is quoted with '"' and '\' escaped, so "a b" prints as "a b" inside quotes and the empty string
// as two quotes.
void describeString(const std::string& s, std::string& out) {
    bool plain = !s.empty();
    for (unsigned char c : s) {
        if (!(std::isalnum(c) || c == '_' || c == '.' || c >= 0x80)) plain = false;
    }
    if (plain) {
        out += s;
        return;
    }
    out += '"';
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
}

// Each level indents four more spaces. Arrays print as "(" items ")" separated by commas, and
// dictionaries as "{" key = value; "}".
void describe(const Value& v, std::string& out, int indent) {
    const std::string pad(indent * 4, ' ');
    switch (v.kind()) {
    case Value::Kind::Array: {
        out += "(\n";
        const auto& a = v.asArray();
        for (std::size_t i = 0; i < a.size(); ++i) {
            out += pad + "    ";
            if (a[i].isString()) describeString(a[i].asString(), out);
            else describe(a[i], out, indent + 1);
            out += i + 1 < a.size() ? ",\n" : "\n";
        }
        out += pad + ")";
        break;
    }
    case Value::Kind::Dictionary: {
        out += "{\n";
        for (const auto& [k, e] : v.asDictionary()) {
            out += pad + "    ";
            describeString(k, out);
            out += " = ";
            if (e.isString()) describeString(e.asString(), out);
            else describe(e, out, indent + 1);
            out += ";\n";
        }
        out += pad + "}";
        break;
    }
    // Strings inside containers go through describeString above so they are quoted when needed;
    // other scalars use description.
    default: out += v.description(); break;
    }
}
}  // namespace

Value::Value(bool b) : m_storage(b) {}
Value::Value(int i) : m_storage(static_cast<std::int64_t>(i)) {}
Value::Value(long i) : m_storage(static_cast<std::int64_t>(i)) {}
Value::Value(long long i) : m_storage(static_cast<std::int64_t>(i)) {}
Value::Value(unsigned i) : m_storage(static_cast<std::int64_t>(i)) {}
Value::Value(unsigned long i) : m_storage(clampToInt64(i)) {}
Value::Value(unsigned long long i) : m_storage(clampToInt64(i)) {}
Value::Value(double d) : m_storage(d) {}
// A null pointer gives an empty string.
Value::Value(const char* s) : m_storage(std::string(s ? s : "")) {}
Value::Value(std::string s) : m_storage(std::move(s)) {}
Value::Value(std::string_view s) : m_storage(std::string(s)) {}
Value::Value(Bytes data) : m_storage(std::move(data)) {}
Value::Value(Date date) : m_storage(date) {}
Value::Value(Array array) : m_storage(std::move(array)) {}
Value::Value(Dictionary dictionary) : m_storage(std::move(dictionary)) {}

// Only numbers convert; strings are not parsed here, and flagValue handles them.
bool Value::asBool() const {
    switch (kind()) {
    case Kind::Bool: return std::get<bool>(m_storage);
    case Kind::Integer: return std::get<std::int64_t>(m_storage) != 0;
    case Kind::Double: return std::get<double>(m_storage) != 0;
    default: return false;
    }
}

std::int64_t Value::asInt() const {
    switch (kind()) {
    case Kind::Bool: return std::get<bool>(m_storage) ? 1 : 0;
    case Kind::Integer: return std::get<std::int64_t>(m_storage);
    case Kind::Double: return truncateDouble(std::get<double>(m_storage));
    default: return 0;
    }
}

// Dates give their seconds here, but asInt returns 0 for them.
double Value::asDouble() const {
    switch (kind()) {
    case Kind::Bool: return std::get<bool>(m_storage) ? 1 : 0;
    case Kind::Integer: return static_cast<double>(std::get<std::int64_t>(m_storage));
    case Kind::Double: return std::get<double>(m_storage);
    case Kind::Date: return std::get<Date>(m_storage).secondsSince1970;
    default: return 0;
    }
}

const std::string& Value::asString() const& {
    return isString() ? std::get<std::string>(m_storage) : kEmptyString;
}
const Bytes& Value::asData() const& { return isData() ? std::get<Bytes>(m_storage) : kEmptyBytes; }
Date Value::asDate() const { return isDate() ? std::get<Date>(m_storage) : Date{}; }
const Value::Array& Value::asArray() const& { return isArray() ? std::get<Array>(m_storage) : kEmptyArray; }
const Value::Dictionary& Value::asDictionary() const& {
    return isDictionary() ? std::get<Dictionary>(m_storage) : kEmptyDictionary;
}

// Any other kind is replaced by an empty array, and the old content is lost.
Value::Array& Value::mutableArray() {
    if (!isArray()) m_storage = Array{};
    return std::get<Array>(m_storage);
}

Value::Dictionary& Value::mutableDictionary() {
    if (!isDictionary()) m_storage = Dictionary{};
    return std::get<Dictionary>(m_storage);
}

const Value* Value::find(std::string_view key) const {
    if (!isDictionary()) return nullptr;
    const auto& d = std::get<Dictionary>(m_storage);
    auto it = d.find(key);
    return it == d.end() ? nullptr : &it->second;
}

const Value& Value::operator[](std::string_view key) const& {
    const Value* v = find(key);
    return v ? *v : kNull;
}

// An index out of range, or a Value that is not an array, gives null.
const Value& Value::operator[](std::size_t index) const& {
    const auto& a = asArray();
    return index < a.size() ? a[index] : kNull;
}

std::size_t Value::size() const {
    switch (kind()) {
    case Kind::String: return asString().size();
    case Kind::Data: return asData().size();
    case Kind::Array: return asArray().size();
    case Kind::Dictionary: return asDictionary().size();
    default: return 0;
    }
}

bool Value::erase(const std::string& key) {
    return isDictionary() && std::get<Dictionary>(m_storage).erase(key) > 0;
}

// Value(1) == Value(1.0) holds because the two compare as doubles. Values of different kinds that
// are not both numbers are never equal, so Value(true) != Value(1).
bool Value::operator==(const Value& other) const {
    // Numbers compare by value across integer and double, as property lists do.
    if ((isInteger() || isDouble()) && (other.isInteger() || other.isDouble()) && kind() != other.kind()) {
        return asDouble() == other.asDouble();
    }
    return m_storage == other.m_storage;
}

namespace {
// Stops as soon as a branch goes past the limit, so the recursion is bounded by it.
bool nestsWithinLevels(const Value& v, int levels) {
    if (!v.isArray() && !v.isDictionary()) return true;
    if (levels <= 0) return false;
    if (v.isArray()) {
        for (const auto& e : v.asArray())
            if (!nestsWithinLevels(e, levels - 1)) return false;
    } else {
        for (const auto& [k, e] : v.asDictionary())
            if (!nestsWithinLevels(e, levels - 1)) return false;
    }
    return true;
}
}  // namespace

bool Value::nestsWithin(int levels) const { return nestsWithinLevels(*this, levels); }

// Skips leading whitespace, reads an optional sign, then digits until the first non-digit, so "
// -12abc" gives -12. Overflow saturates, and a string with no digits gives 0.
std::int64_t Value::integerValue() const {
    if (isNumber()) return asInt();
    if (!isString()) return 0;
    const std::string& s = asString();
    std::size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    unsigned long long magnitude = 0;
    bool overflow = false;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
        unsigned digit = s[i] - '0';
        if (magnitude > (std::numeric_limits<unsigned long long>::max() - digit) / 10) overflow = true;
        else magnitude = magnitude * 10 + digit;
    }
    const auto maxPositive = static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        // The magnitude 2^63 is only representable as a negative number, so it maps to INT64_MIN
        // rather than being negated.
        if (overflow || magnitude > maxPositive + 1) return std::numeric_limits<std::int64_t>::min();
        return magnitude == maxPositive + 1 ? std::numeric_limits<std::int64_t>::min()
                                            : -static_cast<std::int64_t>(magnitude);
    }
    if (overflow || magnitude > maxPositive) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(magnitude);
}

// A string is true only when its first character is 1 to 9: "1" and "9x" are true, while "true",
// "0", "-1" and " 1" are false.
bool Value::flagValue() const {
    if (isNumber()) return asDouble() != 0;
    if (!isString()) return false;
    const std::string& s = asString();
    return !s.empty() && s[0] >= '1' && s[0] <= '9';
}

std::string Value::description() const {
    switch (kind()) {
    case Kind::Null: return "(null)";
    case Kind::Bool: return asBool() ? "1" : "0";
    case Kind::Integer: return std::to_string(asInt());
    case Kind::Double: return formatDouble(asDouble());
    case Kind::String: return asString();
    case Kind::Data: {
        static const char hex[] = "0123456789abcdef";
        std::string out = "<";
        const auto& d = asData();
        for (std::size_t i = 0; i < d.size(); ++i) {
            // Adds a space after each four bytes: 01 02 03 04 05 prints as <01020304 05>.
            if (i > 0 && i % 4 == 0) out += ' ';
            out += hex[d[i] >> 4];
            out += hex[d[i] & 15];
        }
        out += '>';
        return out;
    }
    case Kind::Date: return dateDescription(asDate());
    case Kind::Array:
    case Kind::Dictionary: {
        std::string out;
        describe(*this, out, 0);
        return out;
    }
    }
    return {};
}

std::optional<Value> Value::fromJson(std::string_view text) { return parseJson(text.begin(), text.end()); }

std::optional<Value> Value::fromJson(const Bytes& bytes) { return parseJson(bytes.begin(), bytes.end()); }

// Gives an empty string for a value nested too deeply; invalid UTF-8 in strings is replaced rather
// than thrown.
std::string Value::toJson(bool pretty) const {
    if (!nestsWithin()) return {};
    return toNlohmann(*this).dump(pretty ? 2 : -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Drops nulls at every depth, but containers left empty are kept.
Value Value::withoutNulls() const {
    if (isArray()) {
        Array out;
        for (const auto& e : asArray())
            if (!e.isNull()) out.push_back(e.withoutNulls());
        return Value(std::move(out));
    }
    if (isDictionary()) {
        Dictionary out;
        for (const auto& [k, e] : asDictionary())
            if (!e.isNull()) out.emplace(k, e.withoutNulls());
        return Value(std::move(out));
    }
    return *this;
}

}  // namespace foundation
