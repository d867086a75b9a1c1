#include "foundation/UserDefaults.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/Archive.h"
#include "foundation/Calendar.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"

namespace foundation {

namespace {
constexpr const char* kFileName = "user-defaults.cbor";

std::unique_ptr<UserDefaults>& standardSlot() {
    static std::unique_ptr<UserDefaults> slot;
    return slot;
}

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
    std::error_code ec;
    if (!std::filesystem::exists(m_file, ec)) return;
    std::ifstream in(m_file, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto decoded = in.bad() ? std::nullopt : unarchive(bytes);
    if (decoded && decoded->isDictionary()) {
        m_values = decoded->asDictionary();
        return;
    }
    auto aside = m_file;
    aside += ".corrupt-" + std::to_string(static_cast<long long>(calendar::now().secondsSince1970));
    std::filesystem::rename(m_file, aside, ec);
    log("UserDefaults: " + m_file.string() + " could not be read; moved aside to " + aside.filename().string() +
        " and starting empty");
}

Value UserDefaults::object(const std::string& key) const {
    auto it = m_values.find(key);
    return it == m_values.end() ? Value() : it->second;
}

bool UserDefaults::contains(const std::string& key) const { return m_values.count(key) > 0; }

std::int64_t UserDefaults::integer(const std::string& key) const { return object(key).integerValue(); }

bool UserDefaults::boolean(const std::string& key) const { return object(key).flagValue(); }

double UserDefaults::real(const std::string& key) const {
    const Value v = object(key);
    if (v.isString()) return std::strtod(v.asString().c_str(), nullptr);
    return v.asDouble();
}

void UserDefaults::set(const std::string& key, Value value) {
    if (value.isNull()) m_values.erase(key);
    else m_values[key] = std::move(value);
}

void UserDefaults::remove(const std::string& key) { m_values.erase(key); }

bool UserDefaults::synchronize() {
    const auto dir = m_file.parent_path();
    if (!paths::ensureDir(dir)) {
        log("UserDefaults: cannot create " + dir.string());
        return false;
    }
    const Bytes bytes = archive(Value(m_values));
    auto temp = m_file;
    temp += ".tmp-" + std::to_string(::getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        log("UserDefaults: cannot write " + temp.string() + ": " + std::strerror(errno));
        return false;
    }
    const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || ::rename(temp.c_str(), m_file.c_str()) != 0) {
        log("UserDefaults: cannot save " + m_file.string() + ": " + std::strerror(errno));
        ::unlink(temp.c_str());
        return false;
    }
    // The rename is durable only once the folder's entry is on disk.
    fsyncPath(dir, O_RDONLY | O_DIRECTORY);
    return true;
}

}  // namespace foundation
