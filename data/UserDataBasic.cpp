/*
 * Wraps the standard user defaults. Every setter goes through store, which writes the value and
 * synchronizes at once, and the getters read straight back. Archivable objects are kept as an
 * array of archived data under one key. Saving rewrites that whole array, and reading unarchives
 * each element, so adding and removing are read-modify-write cycles on the stored array.
 */
#include "data/UserDataBasic.h"

#include "foundation/UserDefaults.h"

using foundation::UserDefaults;
using foundation::Value;

namespace {
void store(const std::string& key, Value value) {
    auto& defaults = UserDefaults::standard();
    defaults.set(key, std::move(value));
    // Synchronizing after each set is what puts every write on disk before the setter returns.
    defaults.synchronize();
}
}  // namespace

void UserDataBasic::setObject(const Value& value, const std::string& key) { store(key, value); }

Value UserDataBasic::getObjectForKey(const std::string& key) { return UserDefaults::standard().object(key); }

void UserDataBasic::setBoolValue(bool value, const std::string& key) { store(key, Value(value)); }

bool UserDataBasic::getBoolValueForKey(const std::string& key) { return UserDefaults::standard().boolean(key); }

void UserDataBasic::setIntValue(std::int32_t value, const std::string& key) {
    // Widened to 64 bits for storage; the getter returns the 64-bit reading, so a value written
    // here comes back unchanged.
    store(key, Value(static_cast<std::int64_t>(value)));
}

std::int64_t UserDataBasic::getIntValueForKey(const std::string& key) { return UserDefaults::standard().integer(key); }

void UserDataBasic::setFloatValue(float value, const std::string& key) { store(key, Value(static_cast<double>(value))); }

float UserDataBasic::getFloatValueForkey(const std::string& key) {
    return static_cast<float>(UserDefaults::standard().real(key));
}

void UserDataBasic::saveObjectArray(const std::vector<Object>& array, const std::string& arrayKey) {
    Value::Array archived;
    archived.reserve(array.size());
    for (const auto& object : array)
        if (object) archived.emplace_back(foundation::archiveObject(*object));
    store(arrayKey, Value(std::move(archived)));
}

std::vector<UserDataBasic::Object> UserDataBasic::getObjectArrayForKey(const std::string& key) {
    std::vector<Object> out;
    const Value stored = getObjectForKey(key);
    for (const auto& element : stored.asArray()) {
        // An element that no longer decodes is skipped rather than handed out empty.
        if (auto object = foundation::unarchiveObject(element.asData())) out.push_back(std::move(object));
    }
    return out;
}

void UserDataBasic::saveThisObjectToArray(const foundation::Archivable& object, const std::string& arrayKey) {
    Value::Array archived = getObjectForKey(arrayKey).asArray();
    // Appends without looking for an equal element, so saving the same puzzle twice stores two
    // copies.
    archived.emplace_back(foundation::archiveObject(object));
    store(arrayKey, Value(std::move(archived)));
}

void UserDataBasic::removeThisObject(const foundation::Archivable& object, const std::string& arrayKey) {
    // Goes through decoding, so elements that no longer unarchive are also dropped when the array
    // is saved back.
    auto array = getObjectArrayForKey(arrayKey);
    const Value puzzleId = object.property("puzzleId");
    std::erase_if(array, [&](const Object& element) { return element->property("puzzleId") == puzzleId; });
    saveObjectArray(array, arrayKey);
}

// Ignores the key and answers true on every call.
bool UserDataBasic::todayIsFirstLoginNeedAddCoinForKey(const std::string&) { return true; }
