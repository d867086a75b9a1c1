#include "media/AudioPlayer.h"

#include "Sound.h"
#include "media/AudioEngine.h"
#include "foundation/RunLoop.h"

#include <SDL_mixer.h>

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
    return std::shared_ptr<AudioPlayer>(new AudioPlayer(file, std::move(sound)));
}

AudioPlayer::AudioPlayer(std::filesystem::path file, std::shared_ptr<Sound> sound)
    : m_file(std::move(file)), m_sound(std::move(sound)) {}

AudioPlayer::~AudioPlayer() {
    if (m_channel >= 0 && !AudioEngine::isGone())
        AudioEngine::shared().releaseChannel(m_channel, m_channelGeneration);
}

bool AudioPlayer::haveChannel() const {
    return m_channel >= 0 && !AudioEngine::isGone() &&
           AudioEngine::shared().isCurrent(m_channel, m_channelGeneration);
}

bool AudioPlayer::prepareToPlay() {
    if (haveChannel() || AudioEngine::isGone()) return true;
    auto& engine = AudioEngine::shared();
    // A channel of an output that has since closed is simply forgotten.
    m_channel = engine.acquireChannel();
    m_channelGeneration = engine.generation();
    return true;
}

double AudioPlayer::duration() const { return m_sound->duration(); }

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
    const bool mixer = haveChannel() && m_sound->chunk();
    if (m_state == State::Paused) {
        m_startedAt = clockNow();
        m_state = State::Playing;
        if (mixer) Mix_Resume(m_channel);
        AudioEngine::shared().record(m_file, "resume");
    } else {
        m_loopsPlaying = m_numberOfLoops < 0 ? -1 : m_numberOfLoops;
        m_playedBefore = 0;
        m_startedAt = clockNow();
        m_state = State::Playing;
        if (mixer) Mix_PlayChannel(m_channel, m_sound->chunk(), m_loopsPlaying);
        AudioEngine::shared().record(m_file, "play");
    }
    return isPlaying();
}

void AudioPlayer::pause() {
    settle();
    if (m_state != State::Playing) return;
    m_playedBefore = elapsed();
    m_state = State::Paused;
    if (haveChannel()) Mix_Pause(m_channel);
    AudioEngine::shared().record(m_file, "pause");
}

void AudioPlayer::stop() {
    settle();
    if (m_state == State::Stopped) return;
    m_state = State::Stopped;
    m_playedBefore = 0;
    if (haveChannel()) Mix_HaltChannel(m_channel);
    AudioEngine::shared().record(m_file, "stop");
}

}  // namespace media
