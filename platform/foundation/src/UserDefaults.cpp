/*
 * Keeps a map of string keys to Values and stores it in one file, standard() making a process-wide
 * instance there on first use and resetStandard() dropping it. The constructor first removes
 * temporary files left by dead writers, then reads and decodes the file; a file that cannot be
 * decoded is moved aside, while one that cannot be read is left untouched and never saved over.
 * set and remove mark the store unsaved and schedule a delayed synchronize on the main run loop.
 * synchronize writes a per-process temporary file, syncs it, renames it over the file and syncs
 * the folder; each failure schedules a retry, and the failure handler runs once per streak of
 * failures.
 */
#include "foundation/UserDefaults.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/Archive.h"
#include "foundation/Calendar.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/RunLoop.h"

namespace foundation {

namespace {
constexpr const char* kFileName = "user-defaults.cbor";

// Owns the shared instance; after resetStandard empties it, the next standard() builds a new one
// from the file.
std::unique_ptr<UserDefaults>& standardSlot() {
    static std::unique_ptr<UserDefaults> slot;
    return slot;
}

// Loops over partial writes: for 100 bytes, a write of 60 and then one of 40 ends the loop. An
// interrupted write is retried, and any other error returns false.
bool writeAll(int fd, const Bytes& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Opens the path only to sync it; a failed open or fsync returns false.
bool fsyncPath(const std::filesystem::path& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}
}  // namespace

UserDefaults& UserDefaults::standard() {
    auto& slot = standardSlot();
    if (!slot) slot = std::make_unique<UserDefaults>(paths::configDir() / kFileName);
    return *slot;
}

void UserDefaults::resetStandard() { standardSlot().reset(); }

UserDefaults::UserDefaults(std::filesystem::path file) : m_file(std::move(file)) {
    removeStaleTemporaries();

    Bytes bytes;
    // Absent starts empty with saving allowed, Read goes on to decode, and Failed keeps the launch
    // file and blocks every later save.
    switch (readFile(bytes)) {
    case ReadResult::Absent: return;
    case ReadResult::Read: break;
    case ReadResult::Failed:
        // The bytes may be fine: keep the file as it is and run on defaults.
        m_keepFile = true;
        return;
    }

    // A partial decode keeps the entries that could be read; only the unreadable keys are logged
    // and left out.
    if (auto decoded = unarchiveEntries(bytes)) {
        m_values = std::move(decoded->values);
        for (const auto& key : decoded->unreadable)
            log("UserDefaults: the entry \"" + key + "\" of " + m_file.string() + " could not be read; left out");
        return;
    }
    // Nothing could be decoded: the file gets a suffix of the current seconds since 1970, and the
    // store starts empty.
    std::error_code ec;
    auto aside = m_file;
    aside += ".corrupt-" + std::to_string(static_cast<long long>(calendar::now().secondsSince1970));
    std::filesystem::rename(m_file, aside, ec);
    log("UserDefaults: " + m_file.string() + " could not be read; moved aside to " + aside.filename().string() +
        " and starting empty");
}

UserDefaults::ReadResult UserDefaults::readFile(Bytes& bytes) const {
    auto cannotRead = [&](int error) {
        log("UserDefaults: cannot read " + m_file.string() + ": " + std::strerror(error) +
            "; running on defaults and leaving the file as it is");
        return ReadResult::Failed;
    };
    auto notRegular = [&] {
        log("UserDefaults: " + m_file.string() + " is not a regular file; running on defaults and leaving it alone");
        return ReadResult::Failed;
    };
    struct stat info {};
    // A missing file is a normal first launch; any other stat error counts as a read failure.
    if (::stat(m_file.c_str(), &info) != 0) return errno == ENOENT ? ReadResult::Absent : cannotRead(errno);
    // A pipe or a device there could block the launch or never end: only a regular file is read.
    if (!S_ISREG(info.st_mode)) return notRegular();
    int fd;
    do {
        // O_NONBLOCK keeps the open from hanging if a pipe was put in the file's place after the
        // stat; an interrupted open is retried.
        fd = ::open(m_file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno == ENOENT ? ReadResult::Absent : cannotRead(errno);
    // It may have been replaced between the two looks.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return notRegular();
    }
    bytes.clear();
    // The size only presizes the buffer: reading goes on until end of file, so a file that changed
    // size is still read whole.
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    std::uint8_t buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            bytes.insert(bytes.end(), buffer, buffer + n);
            continue;
        }
        if (n == 0) break;
        if (errno == EINTR) continue;
        const int error = errno;
        ::close(fd);
        return cannotRead(error);
    }
    ::close(fd);
    return ReadResult::Read;
}

void UserDefaults::removeStaleTemporaries() const {
    // A writer killed between creating its temporary file and the rename leaves it behind.
    const std::string prefix = m_file.filename().string() + ".tmp-";
    std::error_code ec;
    for (std::filesystem::directory_iterator it(m_file.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // For a file named "user-defaults.cbor", "user-defaults.cbor.tmp-4242" matches and leaves
        // "4242" to parse.
        if (name.rfind(prefix, 0) != 0) continue;
        const std::string pidText = name.substr(prefix.size());
        char* rest = nullptr;
        const long pid = std::strtol(pidText.c_str(), &rest, 10);
        // The suffix must be digits only and give a positive number, so "4242x" or an empty suffix
        // is skipped.
        const bool numbered = !pidText.empty() && rest && *rest == '\0' && pid > 0;
        // Only the writer's own names; one that still runs keeps its file.
        if (!numbered || pid == ::getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        // To get here, kill must have failed with ESRCH, meaning no process has that id. lstat
        // does not follow a link, so only a regular file is unlinked.
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        if (::unlink(it->path().c_str()) == 0) log("UserDefaults: removed the stale " + name);
    }
}

// A missing key gives a null Value, which the typed getters below turn into 0 or false.
Value UserDefaults::object(const std::string& key) const {
    auto it = m_values.find(key);
    return it == m_values.end() ? Value() : it->second;
}

bool UserDefaults::contains(const std::string& key) const { return m_values.count(key) > 0; }

std::int64_t UserDefaults::integer(const std::string& key) const { return object(key).integerValue(); }

bool UserDefaults::boolean(const std::string& key) const { return object(key).flagValue(); }

// A string is parsed as a number; text that doesn't start with one gives 0.
double UserDefaults::real(const std::string& key) const {
    const Value v = object(key);
    if (v.isString()) return std::strtod(v.asString().c_str(), nullptr);
    return v.asDouble();
}

// The depth check comes first, so a value that is too deep never replaces the stored one; null
// means removal; and an equal value (1 equals 1.0) leaves the store unchanged and schedules no
// write.
void UserDefaults::set(const std::string& key, Value value) {
    if (!value.nestsWithin()) {
        log("UserDefaults: refused the value for \"" + key + "\": nested deeper than " +
            std::to_string(kMaxNestingDepth) + " levels, it could not be read back; the earlier value is kept");
        return;
    }
    if (value.isNull()) {
        remove(key);
        return;
    }
    auto it = m_values.find(key);
    if (it != m_values.end() && it->second == value) return;
    m_values.insert_or_assign(key, std::move(value));
    changed();
}

void UserDefaults::remove(const std::string& key) {
    if (m_values.erase(key) > 0) changed();
}

void UserDefaults::changed() {
    m_unsaved = true;
    scheduleWrite(kLazyWriteDelay);
}

// Coalesces writes: while the token of a scheduled write is alive, later calls do nothing. The
// closure holds a weak pointer, so no synchronize runs once the pointer that m_self watches is
// gone.
void UserDefaults::scheduleWrite(double delay) {
    if (!m_pendingWrite.expired()) return;
    auto pending = std::make_shared<char>();
    m_pendingWrite = pending;
    RunLoop::main().after(delay, [store = std::weak_ptr<UserDefaults*>(m_self), pending]() mutable {
        // Let go first, so that a write failing here can schedule its retry.
        pending.reset();
        if (auto self = store.lock()) (*self)->synchronize();
    });
}

// The handler runs only on the first failure of a streak, and synchronize clears the streak on
// success. It is called through a copy, so it stays alive even if it replaces
// m_saveFailureHandler.
bool UserDefaults::saveFailed() {
    const bool first = !m_failing;
    m_failing = true;
    // A file kept from launch stays unwritable; anything else (a full disk, a folder made
    // read-only) may come right, so the changes are tried again.
    if (!m_keepFile) scheduleWrite(kRetryDelay);
    if (first && m_saveFailureHandler) {
        auto handler = m_saveFailureHandler;
        handler();
    }
    return false;
}

// Does not create the instance just to save it.
void UserDefaults::synchronizeStandard() {
    if (auto& slot = standardSlot()) slot->synchronize();
}

// Returns true when the file holds the current values, and false when it doesn't. With a file kept
// from launch, it logs once and reports failure only while there are unsaved changes.
bool UserDefaults::synchronize() {
    if (m_keepFile) {
        if (!m_loggedKeep)
            log("UserDefaults: not saving over " + m_file.string() + ", which could not be read at launch");
        m_loggedKeep = true;
        return m_unsaved ? saveFailed() : false;
    }
    if (!m_unsaved) return true;
    const auto dir = m_file.parent_path();
    // Each error is logged only on the first failure of a streak, so the retries do not flood the
    // log.
    if (!paths::ensureDir(dir)) {
        if (!m_failing) log("UserDefaults: cannot create " + dir.string());
        return saveFailed();
    }
    const Bytes bytes = archiveEntries(m_values);
    auto temp = m_file;
    // The process id in the name is what removeStaleTemporaries parses to find leftovers whose
    // writer has died.
    temp += ".tmp-" + std::to_string(::getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (!m_failing) log("UserDefaults: cannot write " + temp.string() + ": " + std::strerror(errno));
        return saveFailed();
    }
    // The data reaches the disk before the rename, so the file is replaced only by a complete
    // copy.
    const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    ::close(fd);
    // On any failure the temporary file is unlinked, and the earlier file stays as it was.
    if (!written || ::rename(temp.c_str(), m_file.c_str()) != 0) {
        if (!m_failing) log("UserDefaults: cannot save " + m_file.string() + ": " + std::strerror(errno));
        ::unlink(temp.c_str());
        return saveFailed();
    }
    // The rename is durable only once the folder's entry is on disk.
    fsyncPath(dir, O_RDONLY | O_DIRECTORY);
    // Success ends the failure streak, so the next failure calls the handler again.
    m_unsaved = false;
    if (m_failing) log("UserDefaults: " + m_file.string() + " saved again");
    m_failing = false;
    return true;
}

}  // namespace foundation
