#include "foundation/Archive.h"

#include <algorithm>
#include <map>
#include <mutex>

#include <nlohmann/json.hpp>

namespace foundation {

// The archive is CBOR. Data travels as CBOR byte strings; dates as a one-key map
// {"$date": seconds} and objects as {"$class": name, "$fields": {...}}, so plain dictionaries
// whose keys begin with "$" are escaped by a wrapper {"$dict": {...}}.
namespace {

// Levels of CBOR containers a value within the nesting limit can take: each dictionary may
// take a wrapper level, a date one more.
constexpr std::size_t kMaxCborDepth = 2 * kMaxNestingDepth + 1;

struct CborItem {
    std::size_t end = 0;    // offset just past the item
    std::size_t depth = 0;  // containers nested in it, at most
};

// Walks one CBOR item that starts at `at` without recursion, whatever its depth: its end and how
// deeply it nests, or nothing when it is malformed or cut short. Tags are let through (the
// decoder refuses them); the structure is all this checks.
std::optional<CborItem> scanCbor(const std::uint8_t* data, std::size_t size, std::size_t at) {
    struct Open {
        std::uint64_t remaining;  // items still to come; items seen so far when indefinite
        bool indefinite;
        bool map;
    };
    std::vector<Open> open;
    std::size_t depth = 0;
    std::size_t p = at;
    auto argument = [&](std::uint8_t info, std::uint64_t& value) {
        if (info < 24) {
            value = info;
            return true;
        }
        const std::size_t bytes = info == 24 ? 1 : info == 25 ? 2 : info == 26 ? 4 : info == 27 ? 8 : 0;
        if (bytes == 0 || size - p < bytes) return false;
        value = 0;
        for (std::size_t i = 0; i < bytes; ++i) value = value << 8 | data[p++];
        return true;
    };
    for (;;) {
        if (p >= size) return std::nullopt;
        const std::uint8_t initial = data[p++];
        const std::uint8_t major = initial >> 5;
        const std::uint8_t info = initial & 31;
        std::uint64_t n = 0;
        if (initial == 0xff) {  // the break that ends an indefinite container
            if (open.empty() || !open.back().indefinite) return std::nullopt;
            if (open.back().map && open.back().remaining % 2 != 0) return std::nullopt;
            open.pop_back();
        } else if (major == 6) {  // a tag: the tagged item follows
            if (!argument(info, n)) return std::nullopt;
            continue;
        } else if (major == 2 || major == 3) {
            if (info == 31) {  // chunks of the same kind until a break
                for (;;) {
                    if (p >= size) return std::nullopt;
                    const std::uint8_t chunk = data[p++];
                    if (chunk == 0xff) break;
                    if (chunk >> 5 != major || !argument(chunk & 31, n) || n > size - p) return std::nullopt;
                    p += n;
                }
            } else {
                if (!argument(info, n) || n > size - p) return std::nullopt;
                p += n;
            }
        } else if (major == 4 || major == 5) {
            const bool indefinite = info == 31;
            if (!indefinite) {
                if (!argument(info, n)) return std::nullopt;
                if (major == 5) {
                    if (n > size) return std::nullopt;
                    n *= 2;
                }
                if (n > size - p) return std::nullopt;  // every item takes a byte at least
            }
            open.push_back({n, indefinite, major == 5});
            depth = std::max(depth, open.size());
            if (indefinite || n > 0) continue;
            open.pop_back();
        } else {  // integers and simple values
            if (info == 31 || !argument(info, n)) return std::nullopt;
        }
        // An item is complete: count it in its container, closing each container it fills.
        while (!open.empty()) {
            auto& container = open.back();
            if (container.indefinite) {
                ++container.remaining;
                break;
            }
            if (--container.remaining > 0) break;
            open.pop_back();
        }
        if (open.empty()) return CborItem{p, depth};
    }
}

// The structure is checked first, so the parser's own recursion stays within the limit.
std::optional<nlohmann::json> parseCbor(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return std::nullopt;
    const auto item = scanCbor(data, size, 0);
    if (!item || item->end != size || item->depth > kMaxCborDepth) return std::nullopt;
    try {
        auto j = nlohmann::json::from_cbor(data, data + size, true, false);
        if (j.is_discarded()) return std::nullopt;
        return j;
    } catch (const std::exception&) {
        // nlohmann reports some malformed inputs by exception even with exceptions off for parse
        return std::nullopt;
    }
}

nlohmann::json encodeValue(const Value& v) {
    switch (v.kind()) {
    case Value::Kind::Null: return nullptr;
    case Value::Kind::Bool: return v.asBool();
    case Value::Kind::Integer: return v.asInt();
    case Value::Kind::Double: return v.asDouble();
    case Value::Kind::String: return v.asString();
    case Value::Kind::Data: return nlohmann::json::binary(std::vector<std::uint8_t>(v.asData()));
    case Value::Kind::Date: return nlohmann::json{{"$date", v.asDate().secondsSince1970}};
    case Value::Kind::Array: {
        auto a = nlohmann::json::array();
        for (const auto& e : v.asArray()) a.push_back(encodeValue(e));
        return a;
    }
    case Value::Kind::Dictionary: {
        auto o = nlohmann::json::object();
        bool reserved = false;
        for (const auto& [k, e] : v.asDictionary()) {
            if (!k.empty() && k[0] == '$') reserved = true;
            o[k] = encodeValue(e);
        }
        if (reserved) return nlohmann::json{{"$dict", std::move(o)}};
        return o;
    }
    }
    return nullptr;
}

// `levels`: how many more levels of arrays and dictionaries may open.
std::optional<Value> decodeValue(const nlohmann::json& j, int levels);

std::optional<Value> decodeDictionary(const nlohmann::json& o, int levels) {
    if (levels <= 0) return std::nullopt;
    Value::Dictionary d;
    for (auto it = o.begin(); it != o.end(); ++it) {
        auto e = decodeValue(it.value(), levels - 1);
        if (!e) return std::nullopt;
        d.emplace(it.key(), std::move(*e));
    }
    return Value(std::move(d));
}

std::optional<Value> decodeValue(const nlohmann::json& j, int levels) {
    switch (j.type()) {
    case nlohmann::json::value_t::null: return Value();
    case nlohmann::json::value_t::boolean: return Value(j.get<bool>());
    case nlohmann::json::value_t::number_integer: return Value(j.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned: return Value(j.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float: return Value(j.get<double>());
    case nlohmann::json::value_t::string: return Value(j.get<std::string>());
    case nlohmann::json::value_t::binary: return Value(Bytes(j.get_binary().begin(), j.get_binary().end()));
    case nlohmann::json::value_t::array: {
        if (levels <= 0) return std::nullopt;
        Value::Array a;
        for (const auto& e : j) {
            auto v = decodeValue(e, levels - 1);
            if (!v) return std::nullopt;
            a.push_back(std::move(*v));
        }
        return Value(std::move(a));
    }
    case nlohmann::json::value_t::object: {
        if (j.size() == 1 && j.contains("$date")) {
            if (!j["$date"].is_number()) return std::nullopt;
            return Value(Date{j["$date"].get<double>()});
        }
        if (j.size() == 1 && j.contains("$dict")) {
            if (!j["$dict"].is_object()) return std::nullopt;
            return decodeDictionary(j["$dict"], levels);
        }
        if (j.contains("$class")) return std::nullopt;  // an object archive is no plain value
        return decodeDictionary(j, levels);
    }
    case nlohmann::json::value_t::discarded: break;
    }
    return std::nullopt;
}

struct Registry {
    std::mutex mutex;
    std::map<std::string, ArchivableFactory> factories;
};
Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

Bytes archive(const Value& value) {
    if (!value.nestsWithin()) return {};
    return nlohmann::json::to_cbor(encodeValue(value));
}

std::optional<Value> unarchive(const Bytes& bytes) { return unarchive(bytes.data(), bytes.size()); }

std::optional<Value> unarchive(const std::uint8_t* data, std::size_t size) {
    auto j = parseCbor(data, size);
    if (!j) return std::nullopt;
    return decodeValue(*j, kMaxNestingDepth);
}

Bytes archiveEntries(const Value::Dictionary& entries) {
    auto o = nlohmann::json::object();
    bool reserved = false;
    for (const auto& [k, e] : entries) {
        if (!e.nestsWithin()) continue;
        if (!k.empty() && k[0] == '$') reserved = true;
        o[k] = encodeValue(e);
    }
    if (reserved) return nlohmann::json::to_cbor(nlohmann::json{{"$dict", std::move(o)}});
    return nlohmann::json::to_cbor(o);
}

std::optional<ArchiveEntries> unarchiveEntries(const Bytes& bytes) {
    const std::uint8_t* data = bytes.data();
    const std::size_t size = bytes.size();
    const auto whole = scanCbor(data, size, 0);
    if (!whole || whole->end != size) return std::nullopt;

    // The entries of the map whose head is at `at`: their key and value spans, or nothing when
    // it is no map with text keys.
    struct Entry {
        std::string key;
        std::size_t valueAt, valueEnd;
    };
    auto entriesAt = [&](std::size_t at) -> std::optional<std::vector<Entry>> {
        if (at >= size || data[at] >> 5 != 5) return std::nullopt;
        const auto map = scanCbor(data, size, at);
        if (!map) return std::nullopt;
        std::size_t p = at + 1;
        const std::uint8_t info = data[at] & 31;
        p += info < 24 ? 0 : info == 24 ? 1 : info == 25 ? 2 : info == 26 ? 4 : info == 27 ? 8 : 0;
        std::vector<Entry> entries;
        // The scan has checked the structure: the entries end at the map's end (or its break).
        const std::size_t last = info == 31 ? map->end - 1 : map->end;
        while (p < last) {
            const auto key = scanCbor(data, size, p);
            if (!key || key->depth > 0) return std::nullopt;
            const auto text = parseCbor(data + p, key->end - p);
            if (!text || !text->is_string()) return std::nullopt;
            const auto value = scanCbor(data, size, key->end);
            if (!value) return std::nullopt;
            entries.push_back({text->get<std::string>(), key->end, value->end});
            p = value->end;
        }
        return entries;
    };

    auto entries = entriesAt(0);
    if (!entries) return std::nullopt;
    // What archive() wraps or marks: keys beginning with "$" in a wrapper, dates and objects.
    if (entries->size() == 1 && (*entries)[0].key == "$dict") {
        entries = entriesAt((*entries)[0].valueAt);
        if (!entries) return std::nullopt;
    } else {
        for (const auto& e : *entries)
            if (e.key == "$class" || (e.key == "$date" && entries->size() == 1)) return std::nullopt;
    }

    ArchiveEntries out;
    for (auto& e : *entries) {
        // Each entry is read as a value of its own: one that fails costs only itself.
        auto value = unarchive(data + e.valueAt, e.valueEnd - e.valueAt);
        if (value) out.values.insert_or_assign(std::move(e.key), std::move(*value));
        else out.unreadable.push_back(std::move(e.key));
    }
    return out;
}

const Value& Coder::decode(const std::string& key) const {
    static const Value null;
    auto it = m_fields.find(key);
    return it == m_fields.end() ? null : it->second;
}

void registerArchivableClass(const std::string& className, ArchivableFactory factory) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.factories[className] = std::move(factory);
}

Bytes archiveObject(const Archivable& object) {
    Coder coder;
    object.encode(coder);
    nlohmann::json fields = nlohmann::json::object();
    if (!Value(coder.fields()).nestsWithin()) return {};
    for (const auto& [k, v] : coder.fields()) fields[k] = encodeValue(v);
    return nlohmann::json::to_cbor(nlohmann::json{{"$class", object.archiveClassName()}, {"$fields", fields}});
}

std::shared_ptr<Archivable> unarchiveObject(const Bytes& bytes) {
    auto j = parseCbor(bytes.data(), bytes.size());
    if (!j || !j->is_object() || j->size() != 2 || !j->contains("$class") || !j->contains("$fields")) return nullptr;
    const auto& name = (*j)["$class"];
    const auto& fields = (*j)["$fields"];
    if (!name.is_string() || !fields.is_object()) return nullptr;
    auto decoded = decodeDictionary(fields, kMaxNestingDepth);
    if (!decoded) return nullptr;
    ArchivableFactory factory;
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        auto it = r.factories.find(name.get<std::string>());
        if (it == r.factories.end()) return nullptr;
        factory = it->second;
    }
    return factory(Coder(decoded->asDictionary()));
}

}  // namespace foundation
