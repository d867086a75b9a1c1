#pragma once
// The property-list and JSON value: what user defaults, keyed archives, decoded JSON and
// database rows hold.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace foundation {

using Bytes = std::vector<std::uint8_t>;

// How deeply arrays and dictionaries may nest in anything decoded from outside bytes (JSON,
// archives, the user-defaults file), and so in anything written to be read back: a decode that
// goes deeper fails as malformed input does, and writers refuse such a value. A scalar nests 0
// levels, [] and {} one, [[1]] two.
inline constexpr int kMaxNestingDepth = 64;

// A moment as seconds since 1970-01-01 UTC.
struct Date {
    double secondsSince1970 = 0;
    auto operator<=>(const Date&) const = default;
};

class Value {
public:
    enum class Kind { Null, Bool, Integer, Double, String, Data, Date, Array, Dictionary };
    using Array = std::vector<Value>;
    // Transparent comparison: lookups by string_view make no temporary string.
    using Dictionary = std::map<std::string, Value, std::less<>>;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b);
    Value(int i);
    Value(long i);
    Value(long long i);
    Value(unsigned i);
    Value(unsigned long i);
    Value(unsigned long long i);
    Value(double d);
    Value(const char* s);
    Value(std::string s);
    Value(std::string_view s);
    Value(Bytes data);
    Value(Date date);
    Value(Array array);
    Value(Dictionary dictionary);

    Kind kind() const { return static_cast<Kind>(m_storage.index()); }
    bool isNull() const { return kind() == Kind::Null; }
    bool isBool() const { return kind() == Kind::Bool; }
    bool isInteger() const { return kind() == Kind::Integer; }
    bool isDouble() const { return kind() == Kind::Double; }
    bool isNumber() const { return isBool() || isInteger() || isDouble(); }
    bool isString() const { return kind() == Kind::String; }
    bool isData() const { return kind() == Kind::Data; }
    bool isDate() const { return kind() == Kind::Date; }
    bool isArray() const { return kind() == Kind::Array; }
    bool isDictionary() const { return kind() == Kind::Dictionary; }

    // Typed reads. A value of another kind reads as the kind's empty value (false, 0, "",
    // no bytes, an empty array or dictionary); numbers convert between each other.
    bool asBool() const;
    std::int64_t asInt() const;
    double asDouble() const;
    // On a temporary these return copies, so `for (auto& e : f().asArray())` never dangles.
    const std::string& asString() const&;
    std::string asString() && { return asString(); }
    const Bytes& asData() const&;
    Bytes asData() && { return asData(); }
    Date asDate() const;
    const Array& asArray() const&;
    Array asArray() && { return asArray(); }
    const Dictionary& asDictionary() const&;
    Dictionary asDictionary() && { return asDictionary(); }

    // Mutable access; a null value becomes an empty array or dictionary first.
    Array& mutableArray();
    Dictionary& mutableDictionary();

    // Dictionary lookup: nullptr when this is no dictionary or the key is absent.
    const Value* find(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // Lookup that reads an absent key (or a non-dictionary) as null.
    const Value& operator[](std::string_view key) const&;
    Value operator[](std::string_view key) && { return (*this)[key]; }
    // Array element; null when out of range or not an array.
    const Value& operator[](std::size_t index) const&;
    Value operator[](std::size_t index) && { return (*this)[index]; }
    // Elements of an array or dictionary, bytes of data, characters of a string; 0 otherwise.
    std::size_t size() const;

    void set(const std::string& key, Value value) { mutableDictionary()[key] = std::move(value); }
    void append(Value value) { mutableArray().push_back(std::move(value)); }
    bool erase(const std::string& key);

    bool operator==(const Value& other) const;
    bool operator!=(const Value& other) const { return !(*this == other); }

    // True when arrays and dictionaries nest at most `levels` deep in this value.
    bool nestsWithin(int levels = kMaxNestingDepth) const;

    // The integer reading: a number unchanged (doubles truncated); text read as a leading
    // decimal integer after optional white space and sign, 0 when it has none; anything else 0.
    std::int64_t integerValue() const;
    // The flag reading: a number is true when not 0; text is true when it begins with a
    // non-zero digit; anything else false.
    bool flagValue() const;
    // The "%@" text form: text unchanged, numbers in decimal, null as "(null)", data as
    // "<0a0b0c0d 0e0f>" (groups of four bytes), arrays and dictionaries in property-list style.
    std::string description() const;

    // JSON. Top-level fragments are accepted (a bare 5 decodes to the integer 5); anything
    // malformed or nested deeper than kMaxNestingDepth gives nothing. Encoding writes data as
    // base64 text and dates as seconds; a value nested too deep encodes as empty text.
    static std::optional<Value> fromJson(std::string_view text);
    static std::optional<Value> fromJson(const Bytes& bytes);
    std::string toJson(bool pretty = false) const;

    // A copy without JSON nulls, in dictionaries and arrays at every depth.
    Value withoutNulls() const;

private:
    // Alternatives in the order of Kind.
    std::variant<std::monostate, bool, std::int64_t, double, std::string, Bytes, Date, Array,
                 Dictionary>
        m_storage;
};

}  // namespace foundation
