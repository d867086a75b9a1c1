#pragma once
// The standard user-defaults store: a dictionary of Value kept in one file.
//
// A change is written by itself a moment later: the first change schedules one write
// kLazyWriteDelay seconds on, which takes every change made until then, so a launch or a screen
// that changes several values costs one write, and none lands on the launch's path.
// synchronize() writes at once and takes the waiting changes along; a value set to what it
// already is changes nothing. The application synchronizes when it goes to the background and
// when it ends, so only a crash within the delay loses what was set without synchronize().
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "foundation/Value.h"

namespace foundation {

class UserDefaults {
public:
    static constexpr double kLazyWriteDelay = 1.0;  // seconds
    // After a failed write the changes are tried again this long after.
    static constexpr double kRetryDelay = 5.0;  // seconds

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
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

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

    // Writes the store durably now, when it changed since the file was read or last written
    // (true without touching the disk otherwise): a temporary file in the same folder, fsync,
    // rename over the old file, fsync of the folder. The file is 0600 in a 0700 folder. False on
    // failure (logged; the changes stay to be written, and a write is tried again kRetryDelay
    // later), and when the file could not be read at launch.
    bool synchronize();
    // Called on the main thread when a write fails after the last one that succeeded (once per
    // run of failures), so that the player can be told that changes are not being kept.
    void setSaveFailureHandler(std::function<void()> handler) { m_saveFailureHandler = std::move(handler); }
    // The last write failed (or the file could not be read at launch): changes live in memory only.
    bool isFailingToSave() const { return m_failing; }
    // Changes not written yet.
    bool hasUnsavedChanges() const { return m_unsaved; }
    // The file could not be read at launch: it is kept as it is, and nothing is written over it
    // (nor retried) in this run.
    bool keepsUnreadFile() const { return m_keepFile; }
    const std::filesystem::path& path() const { return m_file; }

    // synchronize() of the standard store when it is open; nothing otherwise. The application
    // calls it when the game goes to the background and when it ends.
    static void synchronizeStandard();

private:
    enum class ReadResult { Absent, Read, Failed };
    ReadResult readFile(Bytes& bytes) const;
    void removeStaleTemporaries() const;
    // Marks the store changed and schedules its write, unless one waits already.
    void changed();
    // Schedules a write `delay` seconds on, unless one waits already.
    void scheduleWrite(double delay);
    // Records a failed write: the handler on the first of a run, and a retry.
    bool saveFailed();

    std::filesystem::path m_file;
    Value::Dictionary m_values;
    bool m_keepFile = false;
    bool m_loggedKeep = false;
    bool m_unsaved = false;
    // The scheduled write finds the store through this, and does nothing once the store has gone.
    std::shared_ptr<UserDefaults*> m_self = std::make_shared<UserDefaults*>(this);
    // Alive while a scheduled write waits to run (a run loop that drops its timers drops it too).
    std::weak_ptr<void> m_pendingWrite;
    std::function<void()> m_saveFailureHandler;
    bool m_failing = false;
};

}  // namespace foundation
