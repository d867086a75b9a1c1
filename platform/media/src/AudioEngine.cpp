#include "media/AudioEngine.h"

#include "Sound.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "media/Mixer.h"

#include <SDL.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace media {

namespace {

// Set once the engine has been destroyed at exit, so players that outlive it leave it alone.
bool g_engineGone = false;

constexpr int kFrequency = 44100;
constexpr int kChannels = 2;
constexpr int kChunkSize = 2048;

bool openDevice(const Mixer& mixer) {
    return mixer.OpenAudioDevice(kFrequency, AUDIO_S16SYS, kChannels, kChunkSize, nullptr,
                               SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE) == 0;
}

extern "C" void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// ALSA prints its own lines for a card it cannot find; the failed open says it in one line of ours.
void quietAlsa() {
    const char* driver = SDL_GetCurrentAudioDriver();
    if (!driver || std::string(driver) != "alsa") return;
    void* alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD);
    if (!alsa) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    if (auto setHandler = reinterpret_cast<int (*)(Handler)>(::dlsym(alsa, "snd_lib_error_set_handler")))
        setHandler(&ignoreAlsaError);
    ::dlclose(alsa);
}

// Length of a decoded chunk in the output's format.
double chunkSeconds(const Mixer& mixer, const Mix_Chunk* chunk) {
    int frequency = 0;
    Uint16 format = 0;
    int channels = 0;
    if (!chunk || !mixer.QuerySpec(&frequency, &format, &channels) || frequency <= 0 || channels <= 0)
        return 0;
    const int bytesPerFrame = int(SDL_AUDIO_BITSIZE(format) / 8) * channels;
    if (bytesPerFrame <= 0) return 0;
    return double(chunk->alen / Uint32(bytesPerFrame)) / frequency;
}

// Without a mixer nothing can decode; a WAV still tells its length, anything else counts as
// having none.
std::shared_ptr<Sound> readWithoutMixer(const std::filesystem::path& file) {
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return nullptr;
    const bool readable = std::fgetc(f) != EOF;
    std::fclose(f);
    if (!readable) return nullptr;
    SDL_AudioSpec spec{};
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    double seconds = 0;
    if (SDL_LoadWAV(file.c_str(), &spec, &buffer, &length)) {
        const int bytesPerFrame = int(SDL_AUDIO_BITSIZE(spec.format) / 8) * spec.channels;
        if (bytesPerFrame > 0 && spec.freq > 0) seconds = double(length / Uint32(bytesPerFrame)) / spec.freq;
        SDL_FreeWAV(buffer);
    }
    return std::make_shared<Sound>(nullptr, nullptr, seconds);
}

}  // namespace

AudioEngine& AudioEngine::shared() {
    static AudioEngine engine;
    return engine;
}

AudioEngine::~AudioEngine() {
    // At exit: quiet, but the device is left to the process's end rather than waited for.
    silence();
    g_engineGone = true;
    // An open that has not started yet is not started only to be dropped.
    letOpenerStart(Start::Cancelled);
    if (m_opener.joinable()) m_opener.join();
}

std::mutex& AudioEngine::sdlSubsystemMutex() {
    static std::mutex mutex;
    return mutex;
}

AudioEngine::OpenResult AudioEngine::openOutput(const std::string& library, bool noDevice) {
    OpenResult result;
    const Mixer* mixer = Mixer::load(library, result.reason);
    if (!mixer) {
        result.noLibrary = true;
        return result;
    }
    // Held throughout: SDL's hints and its audio start have no lock of their own, and the window
    // may be opening on the main thread meanwhile.
    std::lock_guard lock(sdlSubsystemMutex());
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        result.reason = SDL_GetError();
        return result;
    }
    quietAlsa();
    if (noDevice || !openDevice(*mixer)) {
        result.reason = noDevice ? "none found before" : SDL_GetError();
        // No usable device: SDL's dummy driver keeps the mixer (and decoding) working, silently.
        // Swapping the driver leaves the subsystem's count as it is.
        SDL_AudioQuit();
        if (SDL_AudioInit("dummy") != 0 || !openDevice(*mixer)) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return result;
        }
        result.fallback = true;
    }
    result.mixer = mixer;
    result.mp3 = (mixer->Init(MIX_INIT_MP3) & MIX_INIT_MP3) != 0;
    return result;
}

void AudioEngine::takeUp(const OpenResult& result) {
    if (result.noLibrary) {
        foundation::log("audio: cannot load the mixer (" + result.reason + "); the game plays silently");
        return;
    }
    if (!result.mixer) {
        foundation::log("audio: no audio output (" + result.reason + "); sounds stay silent");
        return;
    }
    if (result.fallback) foundation::log("audio: no sound device (" + result.reason + "); the game plays silently");
    // Later opens go straight to the dummy driver rather than try the device again.
    m_noDevice = m_noDevice || result.fallback;
    m_mixer = result.mixer;
    ++m_generation;
    m_channelCount = 0;
    m_freeChannels.clear();
    m_mixer->AllocateChannels(0);
    m_mixInitialised = result.mp3;
}

bool AudioEngine::open() {
    if (g_engineGone) return false;
    finishPendingOpen();
    if (m_triedOpen) return isOpen();
    m_triedOpen = true;
    takeUp(openOutput(Mixer::libraryName(), m_noDevice));
    return isOpen();
}

void AudioEngine::openInBackground() {
    if (g_engineGone || m_triedOpen) return;
    m_triedOpen = true;
    {
        std::lock_guard lock(m_startMutex);
        m_start = Start::Waiting;
    }
    m_opener = std::thread([this, library = Mixer::libraryName(), noDevice = m_noDevice] {
        // Nothing starts before the current turn (the launch) is done: loading the library holds
        // the loader's lock that every new thread takes, and SDL's audio start shares a lock with
        // the window's. A loop that never turns holds it up for a second at most.
        Start start;
        {
            std::unique_lock lock(m_startMutex);
            m_startChanged.wait_for(lock, std::chrono::seconds(1), [this] { return m_start != Start::Waiting; });
            start = m_start;
        }
        if (start == Start::Cancelled) return;
        m_openerResult = openOutput(library, noDevice);
        foundation::RunLoop::main().post([] {
            if (!g_engineGone) AudioEngine::shared().finishPendingOpen();
        });
    });
    foundation::RunLoop::main().post([] {
        if (!g_engineGone) AudioEngine::shared().letOpenerStart(Start::Go);
    });
}

void AudioEngine::letOpenerStart(Start start) {
    {
        std::lock_guard lock(m_startMutex);
        if (m_start == Start::Waiting) m_start = start;
    }
    m_startChanged.notify_all();
}

void AudioEngine::finishPendingOpen() {
    if (!m_opener.joinable()) return;
    // Someone waits for the output now.
    letOpenerStart(Start::Go);
    m_opener.join();
    takeUp(m_openerResult);
    // Posted rather than run here: open() may be waiting in the middle of a player's call.
    auto waiting = std::move(m_whenOpened);
    m_whenOpened.clear();
    for (auto& then : waiting) foundation::RunLoop::main().post(std::move(then));
}

void AudioEngine::whenOpened(std::function<void()> then) {
    if (isOpening()) m_whenOpened.push_back(std::move(then));
    else if (then) then();
}

bool AudioEngine::isSilent() const {
    if (!isOpen()) return true;
    const char* driver = SDL_GetCurrentAudioDriver();
    return !driver || std::string(driver) == "dummy" || std::string(driver) == "disk";
}

std::string AudioEngine::driverName() const {
    if (!isOpen()) return "";
    const char* driver = SDL_GetCurrentAudioDriver();
    return driver ? driver : "";
}

void AudioEngine::silence() {
    if (!isOpen()) return;
    // Both take the mixer's lock: once they return, the mixing thread touches no sound or stream.
    m_mixer->HaltChannel(-1);
    m_mixer->HaltMusic();
    m_musicOwner = nullptr;
}

void AudioEngine::shutdown() {
    finishPendingOpen();
    if (isOpen()) {
        silence();
        // Decoders belong to the output (and to the decoder libraries Mix_Quit unloads).
        for (auto& weak : m_streams)
            if (auto stream = weak.lock()) stream->close();
        m_mixer->CloseAudio();
        if (m_mixInitialised) m_mixer->Quit();
        std::lock_guard lock(sdlSubsystemMutex());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    m_mixer = nullptr;
    m_mixInitialised = false;
    m_triedOpen = false;
    m_sounds.clear();  // decoded for the output that has closed
    m_streams.clear();
    m_musicOwner = nullptr;
    m_channelCount = 0;
    m_freeChannels.clear();
}

std::vector<AudioEngine::Record> AudioEngine::history() const {
    std::lock_guard lock(m_historyMutex);
    return m_history;
}

void AudioEngine::clearHistory() {
    std::lock_guard lock(m_historyMutex);
    m_history.clear();
}

void AudioEngine::record(const std::filesystem::path& file, std::string event) {
    Record entry{file.filename().string(), std::move(event), foundation::RunLoop::main().now()};
    std::lock_guard lock(m_historyMutex);
    m_history.push_back(std::move(entry));
}

std::shared_ptr<Sound> AudioEngine::load(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return nullptr;
    open();
    std::weak_ptr<Sound>& cached = m_sounds[file];
    if (auto sound = cached.lock()) return sound;
    std::shared_ptr<Sound> sound;
    if (!isOpen()) {
        sound = readWithoutMixer(file);
    } else if (Mix_Chunk* chunk = m_mixer->LoadWAV(file.c_str())) {
        sound = std::make_shared<Sound>(m_mixer, chunk, chunkSeconds(*m_mixer, chunk));
    } else {
        foundation::log("audio: cannot decode " + file.filename().string() + ": " + Mix_GetError());
    }
    cached = sound;
    return sound;
}

std::shared_ptr<Stream> AudioEngine::makeStream(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return nullptr;
    return std::make_shared<Stream>(file);
}

bool AudioEngine::openStream(const std::shared_ptr<Stream>& stream) {
    // While the output opens in the background nothing waits for it: the player asks again.
    if (g_engineGone || !stream || stream->failed() || isOpening() || !open()) return false;
    if (stream->music() && stream->generation() == m_generation) return true;
    Mix_Music* music = m_mixer->LoadMUS(stream->file().c_str());
    if (!music) {
        foundation::log("audio: cannot decode " + stream->file().filename().string() + ": " + Mix_GetError());
        stream->markFailed();
        return false;
    }
    stream->attach(m_mixer, music, m_generation, m_mixer->MusicDuration(music));
    std::erase_if(m_streams, [](const auto& weak) { return weak.expired(); });
    m_streams.push_back(stream);
    return true;
}

bool AudioEngine::playStream(const std::shared_ptr<Stream>& stream, const void* owner, int passes, double position) {
    if (!openStream(stream)) return false;
    // The mixer counts plays, not repeats: 0 and 1 both play once.
    if (m_mixer->FadeInMusicPos(stream->music(), passes, 0, std::max(0.0, position)) != 0) {
        foundation::log("audio: cannot play " + stream->file().filename().string() + ": " + Mix_GetError());
        m_musicOwner = nullptr;
        return false;
    }
    m_musicOwner = owner;
    m_musicGeneration = m_generation;
    return true;
}

bool AudioEngine::ownsMusic(const void* owner) const {
    return owner && !g_engineGone && isOpen() && m_musicOwner == owner && m_musicGeneration == m_generation;
}

void AudioEngine::releaseMusic(const void* owner) {
    if (!ownsMusic(owner)) return;
    m_mixer->HaltMusic();
    m_musicOwner = nullptr;
}

int AudioEngine::acquireChannel() {
    if (g_engineGone || !isOpen()) return -1;
    if (!m_freeChannels.empty()) {
        const int channel = m_freeChannels.back();
        m_freeChannels.pop_back();
        return channel;
    }
    m_mixer->AllocateChannels(m_channelCount + 1);
    return m_channelCount++;
}

bool AudioEngine::isCurrent(int channel, std::uint64_t generation) const {
    return !g_engineGone && isOpen() && generation == m_generation && channel >= 0 && channel < m_channelCount;
}

void AudioEngine::releaseChannel(int channel, std::uint64_t generation) {
    if (!isCurrent(channel, generation)) return;
    m_mixer->HaltChannel(channel);
    m_freeChannels.push_back(channel);
}

bool AudioEngine::isGone() { return g_engineGone; }

}  // namespace media
