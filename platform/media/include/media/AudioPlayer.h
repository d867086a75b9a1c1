#pragma once
// A player of one sound file: play once, a number of times or endlessly; pause and resume
// where it was; stop. Main thread only.
//
// Its state runs on the main loop's clock, whatever the output: with a device the mixer
// plays alongside it, without one (or with SDL's dummy driver) it plays silently and still
// finishes when the sound's length has passed, so tests on the manual clock see an effect end.
//
// Two kinds: create() decodes the whole file at once, so an effect starts without delay;
// createStreaming() reads nothing until it first plays, and the mixer then decodes it piece by
// piece on its own thread (music); play() hands the start to the main loop, so the file is
// opened and the music begins once the current turn's work is done (a first start from the
// beginning, a resumed one from where the clock says). The mixer has one slot for streams: a
// second streaming player that plays takes it over, and the first goes on silently on the clock.
#include <cstdint>
#include <filesystem>
#include <memory>

namespace media {

class Sound;
class Stream;

class AudioPlayer : public std::enable_shared_from_this<AudioPlayer> {
public:
    // Nothing when the file is missing or cannot be decoded.
    static std::shared_ptr<AudioPlayer> create(const std::filesystem::path& file);
    // Nothing when the file is missing. A file that turns out not to decode plays silently.
    static std::shared_ptr<AudioPlayer> createStreaming(const std::filesystem::path& file);
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    // 0 plays once, n plays n + 1 times, a negative number repeats until stopped. Read when
    // playing starts from the beginning.
    int numberOfLoops() const { return m_numberOfLoops; }
    void setNumberOfLoops(int loops) { m_numberOfLoops = loops; }

    // Takes a mixer channel ahead of time, so play() starts at once. True when ready. A
    // streaming player reads nothing here: its file is opened when it first plays.
    bool prepareToPlay();
    // Starts from the beginning, or resumes where pause() left it. Playing again while playing
    // changes nothing. True when the player is playing afterwards.
    bool play();
    void pause();
    // Ends playing and rewinds to the beginning.
    void stop();
    bool isPlaying() const;

    // Seconds into the sound (within the current pass when looping); 0 when stopped.
    double currentTime() const;
    // Length of one pass in seconds (a streaming player opens its file to tell, if it has not).
    double duration() const;
    const std::filesystem::path& file() const { return m_file; }
    bool isStreaming() const { return m_stream != nullptr; }
    // Whether the file has been read: always for create(), after the first play when streaming.
    bool isLoaded() const;

private:
    enum class State { Stopped, Playing, Paused };

    AudioPlayer(std::filesystem::path file, std::shared_ptr<Sound> sound, std::shared_ptr<Stream> stream);
    // Seconds played since the beginning, across passes.
    double elapsed() const;
    // Seconds of the whole playing, infinite when looping endlessly.
    double totalLength() const;
    // Notices, on the clock, that the sound has ended.
    void settle() const;
    bool haveChannel() const;
    // Starts the stream on the mixer where the clock says it is.
    void startStream();
    // startStream() once the current turn's work is done, unless paused or stopped before.
    void scheduleStreamStart();
    // The scheduled start; while the output still opens, it runs again once it has.
    void beginStream(std::uint64_t serial, bool fromTheBeginning);

    std::filesystem::path m_file;
    std::shared_ptr<Sound> m_sound;    // decoded whole, or
    std::shared_ptr<Stream> m_stream;  // streamed
    int m_numberOfLoops = 0;
    int m_loopsPlaying = 0;
    mutable State m_state = State::Stopped;
    double m_startedAt = 0;   // clock time when playing last started or resumed
    double m_playedBefore = 0;  // seconds already played at m_startedAt
    int m_channel = -1;
    std::uint64_t m_channelGeneration = 0;
    std::uint64_t m_startSerial = 0;  // a waiting stream start runs only while it is the last
};

}  // namespace media
