/*
 * Wraps one engine statement. The constructor prepares it and the destructor finalizes it, and a
 * move hands the handle over so that only one object finalizes it. Values are bound to the "?"
 * marks by their kind, counting from 1. step() runs the statement, and reset() returns it to its
 * start with its bindings cleared, so the statement can run again. Columns come back as Value. A
 * failed prepare leaves a null handle; from then on the calls give false, 0, "", null or
 * SQLITE_MISUSE.
 */
#include "db/Statement.h"

#include <sqlcipher/sqlite3.h>

#include <climits>
#include <utility>

namespace db {

using foundation::Value;

Statement::Statement(sqlite3* connection, std::string_view sql) {
    if (!connection) {
        m_prepareResult = SQLITE_MISUSE;
        return;
    }
    // The engine takes the length as an int, so a longer text is refused here before the cast
    // could wrap.
    if (sql.size() > static_cast<std::size_t>(INT_MAX)) {
        m_prepareResult = SQLITE_TOOBIG;
        return;
    }
    // A null tail pointer means only the first statement is prepared, and any text after it is
    // ignored.
    m_prepareResult = sqlite3_prepare_v2(connection, sql.data(), static_cast<int>(sql.size()),
                                         &m_handle, nullptr);
    if (m_prepareResult != SQLITE_OK) {
        sqlite3_finalize(m_handle);
        m_handle = nullptr;
    } else if (!m_handle) {
        // Only white space or a comment: nothing to run.
        m_prepareResult = SQLITE_MISUSE;
    }
}

Statement::~Statement() { finalize(); }

// The moved-from object is left with a null handle, so its destructor finalizes nothing.
Statement::Statement(Statement&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)), m_prepareResult(other.m_prepareResult) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        // The self-check matters here: without it, this object would finalize the very handle it
        // is about to take.
        finalize();
        m_handle = std::exchange(other.m_handle, nullptr);
        m_prepareResult = other.m_prepareResult;
    }
    return *this;
}

void Statement::finalize() {
    if (m_handle) {
        sqlite3_finalize(m_handle);
        m_handle = nullptr;
    }
}

int Statement::parameterCount() const { return m_handle ? sqlite3_bind_parameter_count(m_handle) : 0; }

bool Statement::bindAll(const Value::Array& arguments, Binding binding) {
    std::vector<const Value*> places;
    places.reserve(arguments.size());
    for (const auto& argument : arguments) places.push_back(&argument);
    return bindAll(places, binding);
}

bool Statement::bindAll(const std::vector<const Value*>& arguments, Binding binding) {
    // A count mismatch fails before any value is bound. A failure partway leaves the earlier
    // bindings in place until reset().
    if (!m_handle || static_cast<int>(arguments.size()) != parameterCount()) return false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (!bind(static_cast<int>(i) + 1, *arguments[i], binding)) return false;
    }
    return true;
}

bool Statement::bind(int index, const Value& value, Binding binding) {
    if (!m_handle) return false;
    // SQLITE_STATIC makes the engine read the caller's memory during the run, while
    // SQLITE_TRANSIENT makes it copy the value first.
    const auto keep = binding == Binding::InPlace ? SQLITE_STATIC : SQLITE_TRANSIENT;
    int rc = SQLITE_OK;
    switch (value.kind()) {
    case Value::Kind::Null:
        rc = sqlite3_bind_null(m_handle, index);
        break;
    case Value::Kind::Data: {
        const auto& bytes = value.asData();
        // A null pointer would bind NULL; an empty blob stays a blob.
        if (bytes.empty())
            rc = sqlite3_bind_zeroblob(m_handle, index, 0);
        else
            rc = sqlite3_bind_blob64(m_handle, index, bytes.data(), bytes.size(), keep);
        break;
    }
    case Value::Kind::Bool:
    case Value::Kind::Integer:
        // A flag is bound as whatever integer asInt() gives for it.
        rc = sqlite3_bind_int64(m_handle, index, value.asInt());
        break;
    case Value::Kind::Double:
        rc = sqlite3_bind_double(m_handle, index, value.asDouble());
        break;
    case Value::Kind::String: {
        const auto& text = value.asString();
        rc = sqlite3_bind_text64(m_handle, index, text.data(), text.size(), keep, SQLITE_UTF8);
        break;
    }
    default: {
        const std::string text = value.description();
        // The text is a local that dies at the end of this case, so it is always copied, even when
        // InPlace is asked for.
        rc = sqlite3_bind_text64(m_handle, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
        break;
    }
    }
    return rc == SQLITE_OK;
}

int Statement::step() { return m_handle ? sqlite3_step(m_handle) : SQLITE_MISUSE; }

void Statement::reset() {
    if (!m_handle) return;
    // sqlite3_reset alone keeps the bindings. Clearing them sets every mark back to NULL, so a
    // reused statement carries no value over from its last run.
    sqlite3_reset(m_handle);
    sqlite3_clear_bindings(m_handle);
}

int Statement::columnCount() const { return m_handle ? sqlite3_column_count(m_handle) : 0; }

std::string Statement::columnName(int index) const {
    const char* name = m_handle ? sqlite3_column_name(m_handle, index) : nullptr;
    return name ? name : "";
}

Value Statement::columnValue(int index) const {
    if (!m_handle) return {};
    switch (sqlite3_column_type(m_handle, index)) {
    case SQLITE_INTEGER:
        return Value(static_cast<long long>(sqlite3_column_int64(m_handle, index)));
    case SQLITE_FLOAT:
        return Value(sqlite3_column_double(m_handle, index));
    case SQLITE_TEXT: {
        // The text is fetched before the byte count, which then measures that same text. A null
        // pointer gives "".
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_handle, index));
        const int size = sqlite3_column_bytes(m_handle, index);
        return Value(std::string(text ? text : "", text ? static_cast<std::size_t>(size) : 0));
    }
    case SQLITE_BLOB: {
        const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(m_handle, index));
        const int size = sqlite3_column_bytes(m_handle, index);
        // A zero-length blob can come back as a null pointer, which gives empty data here.
        return Value(bytes ? foundation::Bytes(bytes, bytes + size) : foundation::Bytes{});
    }
    default:
        return {};
    }
}

std::string Statement::columnText(int index) const {
    if (!m_handle) return {};
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_handle, index));
    if (!text) return {};
    return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(m_handle, index)));
}

std::int32_t Statement::columnInt(int index) const {
    return m_handle ? sqlite3_column_int(m_handle, index) : 0;
}

Value Statement::rowDictionary() const {
    Value row{Value::Dictionary{}};
    auto& fields = row.mutableDictionary();
    const int count = columnCount();
    for (int i = 0; i < count; ++i) {
        // When there is no handle, columnCount() is 0, so this loop never runs.
        const char* name = sqlite3_column_name(m_handle, i);
        const std::string_view key = name ? name : "";
        // Columns often come in the order of their names (a table made from a dictionary):
        // then each goes in at the end without a search.
        const auto at = fields.empty() || std::string_view(fields.rbegin()->first) < key ? fields.end()
                                                                                          : fields.lower_bound(key);
        // For columns "a", "b", "c", each key is greater than the last, so it goes in at the end.
        // For columns "b" then "a", "a" is placed by lower_bound instead.
        if (at != fields.end() && at->first == key)
            at->second = columnValue(i);  // a name given twice: the later column wins
        else
            fields.emplace_hint(at, std::string(key), columnValue(i));
    }
    return row;
}

}  // namespace db
