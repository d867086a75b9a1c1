#pragma once
// The process's audio output: SDL2_mixer opened once, on first use, with a silent fallback.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace media {

// A decoded sound, ready for the mixer. Shared by the players made from the same file.
class Sound;

class AudioEngine {
public:
    // What a player did, kept for the whole process so tests can ask which sounds played.
    struct Record {
        std::string file;   // file name only: "correct.wav"
        std::string event;  // "play" (from the start), "resume", "pause", "stop"
        double time = 0;    // on the main loop's clock
    };

    static AudioEngine& shared();
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    // Opens the output if it is not open yet: the system's device, else SDL's dummy driver,
    // else nothing (players then keep time without a mixer). True when a mixer is open.
    bool open();
    bool isOpen() const { return m_open; }
    // True when nothing can be heard: the dummy driver, no mixer, or not opened yet.
    bool isSilent() const;
    // Name of the audio driver in use ("alsa", "pulseaudio", "dummy"), "" without a mixer.
    std::string driverName() const;

    // Halts every channel and closes the output (SDL joins its mixing thread). Players that
    // outlive it keep their state and play silently; open() may start the output again.
    void shutdown();

    std::vector<Record> history() const;
    void clearHistory();
    void record(const std::filesystem::path& file, std::string event);

    // Used by the players.
    std::shared_ptr<Sound> load(const std::filesystem::path& file);
    // A mixer channel of the current output for one player, -1 without a mixer. A channel
    // belongs to the output's generation: after shutdown() it is no longer valid.
    int acquireChannel();
    void releaseChannel(int channel, std::uint64_t generation);
    bool isCurrent(int channel, std::uint64_t generation) const;
    std::uint64_t generation() const { return m_generation; }
    // True once the engine has been destroyed at exit.
    static bool isGone();

private:
    AudioEngine() = default;

    bool m_open = false;
    bool m_triedOpen = false;
    bool m_mixInitialised = false;
    std::uint64_t m_generation = 0;
    int m_channelCount = 0;
    std::vector<int> m_freeChannels;
    // The sounds players hold now, so playing an effect again neither reads nor decodes it.
    std::map<std::filesystem::path, std::weak_ptr<Sound>> m_sounds;
    mutable std::mutex m_historyMutex;
    std::vector<Record> m_history;
};

}  // namespace media
