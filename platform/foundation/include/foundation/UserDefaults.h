#pragma once
// The standard user-defaults store: a dictionary of Value kept in one file.
#include <filesystem>
#include <memory>
#include <string>

#include "foundation/Value.h"

namespace foundation {

class UserDefaults {
public:
    // The store in the configuration folder (Paths), opened on first use.
    static UserDefaults& standard();
    // Forgets the standard store so that the next standard() opens it again from the current
    // configuration folder (tests, after Paths::configure).
    static void resetStandard();

    // Reads the file when it exists, after removing temporary files that writers killed mid-save
    // left behind. A file that cannot be decoded is moved aside (the name gets
    // ".corrupt-<time>"), a log line says so, and the store starts empty; an entry that cannot be
    // decoded is left out on its own. A file that cannot be read (an I/O error, or no regular
    // file) is left as it is: the store runs on defaults and never saves over it.
    explicit UserDefaults(std::filesystem::path file);

    Value object(const std::string& key) const;  // null when absent
    bool contains(const std::string& key) const;
    std::int64_t integer(const std::string& key) const;  // 0 when absent
    bool boolean(const std::string& key) const;          // false when absent
    double real(const std::string& key) const;           // 0 when absent
    // A null value removes the key. A value nested deeper than kMaxNestingDepth could not be
    // read back: it is refused (logged) and the earlier value kept.
    void set(const std::string& key, Value value);
    void remove(const std::string& key);
    const Value::Dictionary& dictionary() const { return m_values; }

    // Writes the store durably: a temporary file in the same folder, fsync, rename over the
    // old file, fsync of the folder. The file is 0600 in a 0700 folder. False on failure (logged),
    // and when the file could not be read at launch.
    bool synchronize();
    const std::filesystem::path& path() const { return m_file; }

private:
    enum class ReadResult { Absent, Read, Failed };
    ReadResult readFile(Bytes& bytes) const;
    void removeStaleTemporaries() const;

    std::filesystem::path m_file;
    Value::Dictionary m_values;
    bool m_keepFile = false;
    bool m_loggedKeep = false;
};

}  // namespace foundation
