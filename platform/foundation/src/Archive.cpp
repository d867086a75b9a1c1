#include "foundation/Archive.h"

#include <map>
#include <mutex>

#include <nlohmann/json.hpp>

namespace foundation {

// The archive is CBOR. Data travels as CBOR byte strings; dates as a one-key map
// {"$date": seconds} and objects as {"$class": name, "$fields": {...}}, so plain dictionaries
// whose keys begin with "$" are escaped by a wrapper {"$dict": {...}}.
namespace {

constexpr int kMaxDepth = 64;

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

std::optional<Value> decodeValue(const nlohmann::json& j, int depth);

std::optional<Value> decodeDictionary(const nlohmann::json& o, int depth) {
    Value::Dictionary d;
    for (auto it = o.begin(); it != o.end(); ++it) {
        auto e = decodeValue(it.value(), depth + 1);
        if (!e) return std::nullopt;
        d.emplace(it.key(), std::move(*e));
    }
    return Value(std::move(d));
}

std::optional<Value> decodeValue(const nlohmann::json& j, int depth) {
    if (depth > kMaxDepth) return std::nullopt;
    switch (j.type()) {
    case nlohmann::json::value_t::null: return Value();
    case nlohmann::json::value_t::boolean: return Value(j.get<bool>());
    case nlohmann::json::value_t::number_integer: return Value(j.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned: return Value(j.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float: return Value(j.get<double>());
    case nlohmann::json::value_t::string: return Value(j.get<std::string>());
    case nlohmann::json::value_t::binary: return Value(Bytes(j.get_binary().begin(), j.get_binary().end()));
    case nlohmann::json::value_t::array: {
        Value::Array a;
        for (const auto& e : j) {
            auto v = decodeValue(e, depth + 1);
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
            return decodeDictionary(j["$dict"], depth);
        }
        if (j.contains("$class")) return std::nullopt;  // an object archive is no plain value
        return decodeDictionary(j, depth);
    }
    case nlohmann::json::value_t::discarded: break;
    }
    return std::nullopt;
}

std::optional<nlohmann::json> parseCbor(const Bytes& bytes) {
    if (bytes.empty()) return std::nullopt;
    try {
        auto j = nlohmann::json::from_cbor(bytes, true, false);
        if (j.is_discarded()) return std::nullopt;
        return j;
    } catch (const std::exception&) {
        // nlohmann reports some malformed inputs by exception even with exceptions off for parse
        return std::nullopt;
    }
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

Bytes archive(const Value& value) { return nlohmann::json::to_cbor(encodeValue(value)); }

std::optional<Value> unarchive(const Bytes& bytes) {
    auto j = parseCbor(bytes);
    if (!j) return std::nullopt;
    return decodeValue(*j, 0);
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
    for (const auto& [k, v] : coder.fields()) fields[k] = encodeValue(v);
    return nlohmann::json::to_cbor(nlohmann::json{{"$class", object.archiveClassName()}, {"$fields", fields}});
}

std::shared_ptr<Archivable> unarchiveObject(const Bytes& bytes) {
    auto j = parseCbor(bytes);
    if (!j || !j->is_object() || j->size() != 2 || !j->contains("$class") || !j->contains("$fields")) return nullptr;
    const auto& name = (*j)["$class"];
    const auto& fields = (*j)["$fields"];
    if (!name.is_string() || !fields.is_object()) return nullptr;
    auto decoded = decodeDictionary(fields, 1);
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
