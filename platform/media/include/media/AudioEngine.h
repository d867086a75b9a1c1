#pragma once
// The process's audio output: SDL2_mixer, loaded and opened once on first use, with a silent
// fallback.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace media {

// A decoded sound, ready for the mixer. Shared by the players made from the same file.
class Sound;
// A file the mixer decodes as it plays (music); one sounds at a time.
class Stream;
struct Mixer;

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

    // Opens the output if it is not open yet: loads the mixer library, then opens the system's
    // device, else SDL's dummy driver, else nothing (without the library or any output, players
    // keep time without a mixer). True when a mixer is open. An open started in the background
    // is waited for.
    bool open();
    bool isOpen() const { return m_mixer != nullptr; }
    // The mixer library's functions while the output is open, else nothing.
    const Mixer* mixer() const { return m_mixer; }
    // Opens the output on a thread of its own, once the current turn's work is done: loading the
    // mixer library and a device that does not answer (no sound card: the failed open and the
    // fall-back to the dummy driver take about 0.1 s) then hold up no start. Nothing when the
    // output is open or an open was tried.
    void openInBackground();
    // True while an open started in the background has not been taken up on the main loop.
    bool isOpening() const { return m_opener.joinable(); }
    // Runs `then` on the main loop once the pending open is taken up; at once without one.
    void whenOpened(std::function<void()> then);
    // The lock around SDL's subsystem start and end and its hints, none of which is thread-safe:
    // the opening thread makes all its SDL calls under it, and any other thread holds it to
    // start or end a subsystem or to set a hint.
    static std::mutex& sdlSubsystemMutex();
    // True when nothing can be heard: the dummy driver, no mixer, or not opened yet.
    bool isSilent() const;
    // Name of the audio driver in use ("alsa", "pulseaudio", "dummy"), "" without a mixer.
    std::string driverName() const;

    // Halts every channel and closes the output (SDL joins its mixing thread, which first lets
    // two buffers drain: about 0.1 s). Players that outlive it keep their state and play
    // silently; open() may start the output again.
    void shutdown();
    // Halts every channel and the music but leaves the output open, so ending the program never
    // waits for the device to drain: the process's end closes it. Players keep their state.
    void silence();

    std::vector<Record> history() const;
    void clearHistory();
    void record(const std::filesystem::path& file, std::string event);

    // Used by the players.
    std::shared_ptr<Sound> load(const std::filesystem::path& file);
    // A stream of the file, not read yet; nothing when it is not a regular file.
    std::shared_ptr<Stream> makeStream(const std::filesystem::path& file);
    // Opens the output and the stream's decoder for it (reading only the file's head). False
    // without a mixer or when the file does not decode (logged once).
    bool openStream(const std::shared_ptr<Stream>& stream);
    // Starts the stream on the mixer's one music slot for `owner`, from `position` seconds into
    // the pass, for `passes` passes (-1: endlessly). Whatever music played before stops.
    bool playStream(const std::shared_ptr<Stream>& stream, const void* owner, int passes, double position);
    // Whether the music slot plays (or holds paused) this owner's stream on the current output.
    bool ownsMusic(const void* owner) const;
    // Halts the music when it is this owner's.
    void releaseMusic(const void* owner);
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
    // What the opening thread found; read on the main loop once it has ended.
    struct OpenResult {
        const Mixer* mixer = nullptr;  // set when the output opened
        bool noLibrary = false;        // the mixer library did not load
        bool fallback = false;  // on the dummy driver
        bool mp3 = false;
        std::string reason;     // why the library did not load or the device did not open
    };
    // Holds the SDL lock for all its SDL calls. With noDevice it opens SDL's dummy driver at once.
    static OpenResult openOutput(const std::string& library, bool noDevice);
    // When the opening thread may begin: not before the turn that asked for it is done.
    enum class Start { Waiting, Go, Cancelled };
    void letOpenerStart(Start start);
    void takeUp(const OpenResult& result);
    // Joins the opening thread and takes up its result; nothing without one.
    void finishPendingOpen();

    const Mixer* m_mixer = nullptr;  // set while open
    bool m_triedOpen = false;
    bool m_noDevice = false;  // an open found no usable device
    bool m_mixInitialised = false;
    std::uint64_t m_generation = 0;
    int m_channelCount = 0;
    std::vector<int> m_freeChannels;
    // The sounds players hold now, so playing an effect again neither reads nor decodes it.
    std::map<std::filesystem::path, std::weak_ptr<Sound>> m_sounds;
    // The streams alive, so their decoders close before the output they were opened for.
    std::vector<std::weak_ptr<Stream>> m_streams;
    const void* m_musicOwner = nullptr;
    std::uint64_t m_musicGeneration = 0;
    std::thread m_opener;
    OpenResult m_openerResult;  // written by m_opener before it ends
    std::mutex m_startMutex;
    std::condition_variable m_startChanged;
    Start m_start = Start::Waiting;
    std::vector<std::function<void()>> m_whenOpened;
    mutable std::mutex m_historyMutex;
    std::vector<Record> m_history;
};

}  // namespace media
