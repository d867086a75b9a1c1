#include "media/AudioPlayer.h"

#include "Sound.h"
#include "foundation/RunLoop.h"
#include "media/AudioEngine.h"
#include "media/Mixer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace media {

namespace {
double clockNow() { return foundation::RunLoop::main().now(); }
}  // namespace

std::shared_ptr<AudioPlayer> AudioPlayer::create(const std::filesystem::path& file) {
    if (AudioEngine::isGone()) return nullptr;
    auto sound = AudioEngine::shared().load(file);
    if (!sound) return nullptr;
    return std::shared_ptr<AudioPlayer>(new AudioPlayer(file, std::move(sound), nullptr));
}

std::shared_ptr<AudioPlayer> AudioPlayer::createStreaming(const std::filesystem::path& file) {
    if (AudioEngine::isGone()) return nullptr;
    auto stream = AudioEngine::shared().makeStream(file);
    if (!stream) return nullptr;
    return std::shared_ptr<AudioPlayer>(new AudioPlayer(file, nullptr, std::move(stream)));
}

AudioPlayer::AudioPlayer(std::filesystem::path file, std::shared_ptr<Sound> sound, std::shared_ptr<Stream> stream)
    : m_file(std::move(file)), m_sound(std::move(sound)), m_stream(std::move(stream)) {}

AudioPlayer::~AudioPlayer() {
    if (AudioEngine::isGone()) return;
    if (m_channel >= 0) AudioEngine::shared().releaseChannel(m_channel, m_channelGeneration);
    if (m_stream) AudioEngine::shared().releaseMusic(this);
}

bool AudioPlayer::haveChannel() const {
    return m_channel >= 0 && !AudioEngine::isGone() &&
           AudioEngine::shared().isCurrent(m_channel, m_channelGeneration);
}

bool AudioPlayer::prepareToPlay() {
    if (m_stream || haveChannel() || AudioEngine::isGone()) return true;
    auto& engine = AudioEngine::shared();
    // A channel of an output that has since closed is simply forgotten.
    m_channel = engine.acquireChannel();
    m_channelGeneration = engine.generation();
    return true;
}

double AudioPlayer::duration() const {
    if (m_sound) return m_sound->duration();
    if (!m_stream->music() && !m_stream->failed() && !AudioEngine::isGone())
        AudioEngine::shared().openStream(m_stream);
    return m_stream->duration();
}

bool AudioPlayer::isLoaded() const { return m_sound || m_stream->music(); }

void AudioPlayer::startStream() {
    if (AudioEngine::isGone()) return;
    const double length = duration();
    int passes = -1;
    double position = 0;
    if (length > 0) {
        const double played = elapsed();
        const double done = std::floor(played / length);
        position = played - done * length;
        if (m_loopsPlaying >= 0) passes = std::max(1, m_loopsPlaying + 1 - int(done));
    } else if (m_loopsPlaying >= 0) {
        passes = m_loopsPlaying + 1;
    }
    AudioEngine::shared().playStream(m_stream, this, passes, position);
}

void AudioPlayer::scheduleStreamStart() {
    // Opening the decoder and starting the mixer wait for the turn's work to end: music that
    // starts a moment later is not heard as late, a launch that waits for it is seen.
    const std::uint64_t serial = ++m_startSerial;
    const bool fromTheBeginning = m_playedBefore == 0;
    const std::weak_ptr<AudioPlayer> self = weak_from_this();
    foundation::RunLoop::main().post(self, [serial, fromTheBeginning](AudioPlayer& player) {
        player.beginStream(serial, fromTheBeginning);
    });
}

void AudioPlayer::beginStream(std::uint64_t serial, bool fromTheBeginning) {
    if (m_startSerial != serial || !isPlaying() || AudioEngine::isGone()) return;
    auto& engine = AudioEngine::shared();
    if (engine.isOpening()) {
        engine.whenOpened([self = weak_from_this(), serial, fromTheBeginning] {
            if (auto player = self.lock()) player->beginStream(serial, fromTheBeginning);
        });
        return;
    }
    // A first start begins where the sound does, not a few milliseconds in: a seek into an
    // mp3 lands between frames and makes the decoder complain.
    if (fromTheBeginning) m_startedAt = clockNow();
    startStream();
}

double AudioPlayer::totalLength() const {
    if (m_loopsPlaying < 0) return std::numeric_limits<double>::infinity();
    return duration() * (double(m_loopsPlaying) + 1.0);
}

double AudioPlayer::elapsed() const {
    if (m_state != State::Playing) return m_playedBefore;
    return m_playedBefore + std::max(0.0, clockNow() - m_startedAt);
}

void AudioPlayer::settle() const {
    // The mixer's channel ends by itself; only the state needs to catch up.
    if (m_state == State::Playing && elapsed() >= totalLength()) m_state = State::Stopped;
}

bool AudioPlayer::isPlaying() const {
    settle();
    return m_state == State::Playing;
}

double AudioPlayer::currentTime() const {
    settle();
    if (m_state == State::Stopped || duration() <= 0) return 0;
    return std::fmod(std::min(elapsed(), totalLength()), duration());
}

bool AudioPlayer::play() {
    settle();
    if (m_state == State::Playing) return true;
    prepareToPlay();
    const bool mixer = m_sound && haveChannel() && m_sound->chunk();
    const bool resuming = m_state == State::Paused;
    if (!resuming) {
        m_loopsPlaying = m_numberOfLoops < 0 ? -1 : m_numberOfLoops;
        m_playedBefore = 0;
    }
    if (m_stream) {
        auto& engine = AudioEngine::shared();
        // The mixer keeps a paused stream where it was; one that lost the slot, or an output
        // that has since closed, starts again at the clock's position.
        if (resuming && engine.ownsMusic(this) && engine.mixer()->PausedMusic()) engine.mixer()->ResumeMusic();
        else scheduleStreamStart();
    } else if (mixer) {
        // A channel of the current output: the engine's mixer is there.
        const Mixer& mix = *AudioEngine::shared().mixer();
        if (resuming) mix.Resume(m_channel);
        else mix.PlayChannel(m_channel, m_sound->chunk(), m_loopsPlaying);
    }
    m_startedAt = clockNow();
    m_state = State::Playing;
    AudioEngine::shared().record(m_file, resuming ? "resume" : "play");
    return isPlaying();
}

void AudioPlayer::pause() {
    settle();
    if (m_state != State::Playing) return;
    m_playedBefore = elapsed();
    m_state = State::Paused;
    ++m_startSerial;
    if (m_stream) {
        if (AudioEngine::shared().ownsMusic(this)) AudioEngine::shared().mixer()->PauseMusic();
    } else if (haveChannel()) {
        AudioEngine::shared().mixer()->Pause(m_channel);
    }
    AudioEngine::shared().record(m_file, "pause");
}

void AudioPlayer::stop() {
    settle();
    if (m_state == State::Stopped) return;
    m_state = State::Stopped;
    m_playedBefore = 0;
    ++m_startSerial;
    if (m_stream) AudioEngine::shared().releaseMusic(this);
    else if (haveChannel()) AudioEngine::shared().mixer()->HaltChannel(m_channel);
    AudioEngine::shared().record(m_file, "stop");
}

}  // namespace media
