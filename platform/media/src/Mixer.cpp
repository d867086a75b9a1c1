/*
 * Loads a mixer library at run time and fills a Mixer table with its Mix_ functions, keeping one
 * table per library name. The library is named by an environment variable or a default soname.
 * load caches each complete table under a mutex, so a repeat call returns the same pointer. A
 * failed load caches nothing and says why through error.
 */
#include "media/Mixer.h"

#include <dlfcn.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <type_traits>

namespace media {

std::string Mixer::libraryName() {
    const char* chosen = std::getenv("MAZZOLIN_MIXER_LIBRARY");
    // An unset or empty variable falls back to the default name.
    return chosen && *chosen ? chosen : "libSDL2_mixer-2.0.so.0";
}

const Mixer* Mixer::load(const std::string& library, std::string& error) {
    static std::mutex mutex;
    // Never freed: the engine and the sounds it decoded use the table up to the process's end.
    static auto* loaded = new std::map<std::string, std::unique_ptr<Mixer>>;
    std::lock_guard lock(mutex);
    if (auto found = loaded->find(library); found != loaded->end()) return found->second.get();

    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        error = why ? why : "cannot load " + library;
        return nullptr;
    }
    auto mixer = std::make_unique<Mixer>();
    std::string missing;
    auto resolve = [&](auto& slot, const char* symbol) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(::dlsym(handle, symbol));
        // Every unresolved symbol is collected, joined by ", ", so one error names them all.
        if (!slot) missing += (missing.empty() ? "" : ", ") + std::string(symbol);
    };
#define MZ_MIXER_RESOLVE(name) resolve(mixer->name, "Mix_" #name);
    MZ_MIXER_FUNCTIONS(MZ_MIXER_RESOLVE)
#undef MZ_MIXER_RESOLVE
    if (!missing.empty()) {
        error = library + " lacks " + missing;
        ::dlclose(handle);
        return nullptr;
    }
    return loaded->emplace(library, std::move(mixer)).first->second.get();
}

}  // namespace media
