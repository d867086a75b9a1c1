#pragma once
// Keyed archiving: a self-describing binary encoding of Value (CBOR) and of objects that
// encode themselves by key. Garbage in gives nothing back, never a crash.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Value.h"

namespace foundation {

// Arrays and dictionaries nest at most kMaxNestingDepth levels both ways: a deeper value
// archives as no bytes at all, and bytes that nest deeper unarchive as nothing.
Bytes archive(const Value& value);
std::optional<Value> unarchive(const Bytes& bytes);
std::optional<Value> unarchive(const std::uint8_t* data, std::size_t size);

// A dictionary archived so that each entry reads back on its own: the same bytes as
// archive(Value(entries)), but each entry's value is held to the nesting limit by itself (a
// deeper one is left out).
Bytes archiveEntries(const Value::Dictionary& entries);
struct ArchiveEntries {
    Value::Dictionary values;
    std::vector<std::string> unreadable;  // keys of entries whose value did not decode
};
// Reads an archive of a dictionary entry by entry, so a damaged or too deeply nested entry costs
// only itself; nothing when the bytes are no dictionary archive at all.
std::optional<ArchiveEntries> unarchiveEntries(const Bytes& bytes);

// What an object writes into, and reads back from, by key.
class Coder {
public:
    Coder() = default;
    explicit Coder(Value::Dictionary fields) : m_fields(std::move(fields)) {}
    void encode(const std::string& key, Value value) { m_fields[key] = std::move(value); }
    const Value& decode(const std::string& key) const;  // null when absent
    std::int64_t decodeInteger(const std::string& key) const { return decode(key).integerValue(); }
    const Value::Dictionary& fields() const { return m_fields; }

private:
    Value::Dictionary m_fields;
};

class Archivable {
public:
    virtual ~Archivable() = default;
    // The name the archive records, by which unarchiving finds the decoder.
    virtual std::string archiveClassName() const = 0;
    virtual void encode(Coder& coder) const = 0;
    // A named property, for code that matches objects by a field (key-value style); null
    // when the object has no such property.
    virtual Value property(const std::string& name) const { return {}; }
};

using ArchivableFactory = std::function<std::shared_ptr<Archivable>(const Coder&)>;
// Registers how to rebuild objects of a class name; registering a name again replaces it.
void registerArchivableClass(const std::string& className, ArchivableFactory factory);

Bytes archiveObject(const Archivable& object);
// Nothing when the bytes are no object archive or its class is not registered.
std::shared_ptr<Archivable> unarchiveObject(const Bytes& bytes);

// Helper: registers T, which must offer `static std::shared_ptr<T> decode(const Coder&)`.
template <typename T>
void registerArchivable(const std::string& className) {
    registerArchivableClass(className, [](const Coder& c) -> std::shared_ptr<Archivable> { return T::decode(c); });
}

}  // namespace foundation
