/*
 * Manages push setup through one shared instance held by a shared_ptr. setup reads the bundled
 * PushConfig JSON and counts as configured only with a non-empty appKey;
 * registerForRemoteNotificationTypes hands a device token to onDeviceToken on a later run-loop
 * turn. The token is 32 random bytes kept in the data directory and reused while that file stays
 * intact. setTags stores tags and alias only once configured and reports its code to the callback
 * on a later turn.
 */
#include "services/Push.h"

#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/Resources.h"
#include "foundation/RunLoop.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>

namespace services {

namespace {

constexpr std::size_t kTokenSize = 32;

std::filesystem::path tokenFile() { return foundation::paths::dataDir() / "push-device-token"; }

// Owner-only, all or nothing: a temporary file, fsync, rename.
bool writePrivateFile(const std::filesystem::path& file, const foundation::Bytes& bytes) {
    if (!foundation::paths::ensureDir(file.parent_path())) return false;
    // The temporary sits beside the target, so rename replaces it in one step on the same
    // filesystem.
    const std::filesystem::path temporary = file.string() + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()) && ::fsync(fd) == 0;
    // close always runs, and its failure fails the write too.
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = std::rename(temporary.c_str(), file.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

}  // namespace

Push& Push::sharedInstance() {
    // Held by a shared_ptr so weak_from_this works for the posts below.
    static const std::shared_ptr<Push> instance = create();
    return *instance;
}

std::shared_ptr<Push> Push::create() { return std::shared_ptr<Push>(new Push()); }

foundation::Bytes Push::installationToken() {
    const auto file = tokenFile();
    {
        std::ifstream in(file, std::ios::binary);
        foundation::Bytes kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Only a file of exactly 32 bytes is reused; a missing, short or long one leads to a new
        // token.
        if (kept.size() == kTokenSize) return kept;
    }
    foundation::Bytes token(kTokenSize);
    std::random_device random;
    for (auto& byte : token) byte = std::uint8_t(random());
    // Not kept means a new token next run; this run still has one.
    if (!writePrivateFile(file, token)) foundation::log("push: cannot keep the device token in " + file.string());
    return token;
}

void Push::registerForRemoteNotificationTypes(int types) {
    m_registeredTypes = types;
    // The token arrives on a later run-loop turn, not inside this call; types are only stored.
    foundation::RunLoop::main().post(weak_from_this(), [](Push& self) { self.deliverToken(); });
}

void Push::deliverToken() {
    const auto token = installationToken();
    if (onDeviceToken) onDeviceToken(token);
}

void Push::setup(const foundation::Value& launchOptions) {
    // Counted and stored on every call, even after setup has succeeded.
    ++m_setupCount;
    m_launchOptions = launchOptions;
    if (m_configured) return;
    std::optional<foundation::Value> config;
    if (const auto file = foundation::resources::pathFor("PushConfig")) {
        std::ifstream in(*file, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        config = foundation::Value::fromJson(text);
    }
    const foundation::Value* key = config ? config->find("appKey") : nullptr;
    // Failing here leaves m_configured false, so a later setup call reads the config again.
    if (!key || !key->isString() || key->asString().empty()) {
        foundation::log("push: PushConfig is missing or has no app key; notifications stay off");
        return;
    }
    m_configured = true;
    m_appKey = key->asString();
    m_channel = (*config)["channel"].asString();
    m_production = (*config)["production"].asBool();
    foundation::log("push: set up, channel " + (m_channel.empty() ? std::string("(none)") : m_channel) +
                    (m_production ? ", production" : ", development"));
}

void Push::registerDeviceToken(const foundation::Bytes& token) {
    m_registeredToken = token;
    foundation::log("push: device token registered (" + std::to_string(token.size()) + " bytes)");
}

void Push::handleRemoteNotification(const foundation::Value& notification) {
    m_notifications.push_back(notification);
    foundation::log("push: notification received");
}

void Push::setTags(const std::set<std::string>& tags, const std::string& alias, TagsAliasCallback callback) {
    // The code is fixed here, so the callback reports what this call did even if setup succeeds
    // before it runs.
    const int code = m_configured ? Ok : NotSetUp;
    if (code == Ok) {
        m_lastTags = tags;
        m_lastAlias = alias;
    } else {
        foundation::log("push: tags and alias not set: the client is not set up");
    }
    if (!callback) return;
    foundation::RunLoop::main().post(weak_from_this(), [callback = std::move(callback), code, tags, alias](Push&) {
        callback(code, tags, alias);
    });
}

}  // namespace services
