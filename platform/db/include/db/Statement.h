#pragma once
// One prepared statement, finalized when it goes away. Arguments are bound by the kind of
// their value; column values come back as foundation::Value.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace db {

class Statement {
public:
    Statement() = default;
    // Prepares the first statement of sql; valid() tells whether that worked.
    Statement(sqlite3* connection, std::string_view sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool valid() const { return m_handle != nullptr; }
    sqlite3_stmt* handle() const { return m_handle; }
    // The engine's result code of the prepare (SQLITE_OK when valid).
    int prepareResult() const { return m_prepareResult; }

    int parameterCount() const;
    // Binds in order to the "?" marks: null as NULL, data as a blob, a flag or an integer as an
    // integer, a double as a real, text as text, anything else as its text form. False when
    // the count differs from the statement's marks or the engine refuses a value.
    // Text and data are copied by the engine, or with InPlace read where they are: they must
    // then outlive the run and the reset that follows it.
    enum class Binding { Copied, InPlace };
    bool bindAll(const foundation::Value::Array& arguments, Binding binding = Binding::Copied);
    // The same with the values where they already are (none may be null), sparing their copies.
    bool bindAll(const std::vector<const foundation::Value*>& arguments, Binding binding = Binding::Copied);
    bool bind(int index, const foundation::Value& value, Binding binding = Binding::Copied);  // index from 1

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step();
    // Back to the start with no bindings, ready to run again.
    void reset();

    int columnCount() const;
    std::string columnName(int index) const;
    // INTEGER as an integer, REAL as a double, TEXT as text, BLOB as data, NULL as null.
    foundation::Value columnValue(int index) const;
    std::string columnText(int index) const;  // "" for NULL
    std::int32_t columnInt(int index) const;
    // The current row as a dictionary of column name to value.
    foundation::Value rowDictionary() const;

private:
    void finalize();

    sqlite3_stmt* m_handle = nullptr;
    int m_prepareResult = 0;
};

}  // namespace db
