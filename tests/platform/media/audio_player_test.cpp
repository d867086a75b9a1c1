#include "media/AudioEngine.h"
#include "media/AudioPlayer.h"
#include "media/Mixer.h"

#include "foundation/Log.h"
#include "foundation/Resources.h"
#include "foundation/RunLoop.h"
#include "support/AppHarness.h"
#include "support/TestEnvironment.h"

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using media::AudioEngine;
using media::AudioPlayer;

// A mono 16-bit PCM wave file of silence.
void writeWav(const std::filesystem::path& file, double seconds, int rate = 22050) {
    const std::uint32_t frames = std::uint32_t(seconds * rate);
    const std::uint32_t dataBytes = frames * 2;
    std::ofstream out(file, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(std::uint32_t(rate));
    u32(std::uint32_t(rate) * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    std::vector<char> silence(dataBytes, 0);
    out.write(silence.data(), std::streamsize(silence.size()));
}

// While alive, the engine loads a mixer library that does not exist, as on a system without
// SDL2_mixer; the output is closed on both sides, so the next open loads the one named then.
class WithoutMixerLibrary {
public:
    WithoutMixerLibrary() { AudioEngine::shared().shutdown(); }
    ~WithoutMixerLibrary() { AudioEngine::shared().shutdown(); }

private:
    // Read only when the output opens, which neither shutdown does.
    testsupport::ScopedEnv m_library{"MAZZOLIN_MIXER_LIBRARY", "libmazzolin-no-such-mixer.so.0"};
};

class AudioPlayerTest : public testsupport::EnvironmentTest {
protected:
    AudioPlayerTest() {
        AudioEngine::shared().clearHistory();
        m_half = env.home() / "half.wav";
        writeWav(m_half, 0.5);
    }
    void advance(double seconds) { foundation::RunLoop::main().advance(seconds); }
    // The work of the turn done: a stream that was asked to play has started.
    void endTurn() { foundation::RunLoop::main().drain(); }
    // The events recorded for one file name, in order.
    static std::vector<std::string> eventsOf(const std::string& file) {
        std::vector<std::string> events;
        for (const auto& r : AudioEngine::shared().history())
            if (r.file == file) events.push_back(r.event);
        return events;
    }
    // What the mixer itself does, asked through the engine's table: nothing without an output.
    static bool musicPlaying() {
        const auto* mixer = AudioEngine::shared().mixer();
        return mixer && mixer->PlayingMusic();
    }
    static bool musicPaused() {
        const auto* mixer = AudioEngine::shared().mixer();
        return mixer && mixer->PausedMusic();
    }
    static int channelsPlaying() {
        const auto* mixer = AudioEngine::shared().mixer();
        return mixer ? mixer->Playing(-1) : 0;
    }
    static double musicPosition() {
        const auto* mixer = AudioEngine::shared().mixer();
        return mixer ? mixer->GetMusicPosition(nullptr) : -1;
    }
    std::filesystem::path m_half;
};

TEST_F(AudioPlayerTest, MissingOrUndecodableFileYieldsNoPlayer) {
    const auto dir = env.home();
    std::ofstream(dir / "empty.wav").close();
    std::ofstream(dir / "garbage.wav") << "this is not a sound at all, just some text";
    for (const auto& file : {dir / "absent.wav", dir / "empty.wav", dir / "garbage.wav", dir})
        EXPECT_EQ(AudioPlayer::create(file), nullptr) << file;
}

TEST_F(AudioPlayerTest, BundledSoundsDecodeWithSensibleLengths) {
    struct Case {
        const char* name;
        const char* type;
        double shortest, longest;
    };
    for (const Case& c : {Case{"background", "mp3", 8, 15}, Case{"correct", "wav", 0.2, 1.5},
                          Case{"error", "wav", 0.1, 1.0}, Case{"enter", "wav", 0.01, 0.3},
                          Case{"cancel", "wav", 0.01, 0.3}}) {
        const auto path = foundation::resources::pathFor(c.name, c.type);
        ASSERT_TRUE(path) << c.name;
        // The music streams; the effects are decoded whole.
        const auto player = std::string(c.type) == "mp3" ? AudioPlayer::createStreaming(*path) : AudioPlayer::create(*path);
        ASSERT_NE(player, nullptr) << c.name;
        EXPECT_GE(player->duration(), c.shortest) << c.name;
        EXPECT_LE(player->duration(), c.longest) << c.name;
    }
}

TEST_F(AudioPlayerTest, PauseResumesWhereItStoppedAndStopRewinds) {
    const auto player = AudioPlayer::create(m_half);
    ASSERT_NE(player, nullptr);
    EXPECT_NEAR(player->duration(), 0.5, 0.01);
    EXPECT_TRUE(player->prepareToPlay());
    EXPECT_FALSE(player->isPlaying());

    EXPECT_TRUE(player->play());
    advance(0.2);
    player->pause();
    EXPECT_FALSE(player->isPlaying());
    advance(5);  // paused time does not count
    EXPECT_NEAR(player->currentTime(), 0.2, 1e-9);

    player->play();
    advance(0.1);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_NEAR(player->currentTime(), 0.3, 1e-9);
    advance(0.15);
    EXPECT_TRUE(player->isPlaying()) << "resumed play runs to the end of the sound, not 0.5 s after resuming";
    advance(0.06);
    EXPECT_FALSE(player->isPlaying());

    player->play();
    advance(0.1);
    player->stop();
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->currentTime(), 0);
    player->play();
    EXPECT_NEAR(player->currentTime(), 0, 1e-9);

    EXPECT_EQ(eventsOf("half.wav"), (std::vector<std::string>{"play", "pause", "resume", "play", "stop", "play"}));
}

TEST_F(AudioPlayerTest, FinishedEffectPlaysAgainFromTheStart) {
    const auto player = AudioPlayer::create(m_half);
    ASSERT_NE(player, nullptr);
    player->play();
    advance(0.49);
    EXPECT_TRUE(player->isPlaying());
    advance(0.02);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->currentTime(), 0);
    player->pause();  // nothing to pause once finished
    player->stop();   // nor to stop

    EXPECT_TRUE(player->play());
    advance(0.25);
    EXPECT_NEAR(player->currentTime(), 0.25, 1e-9);
    EXPECT_EQ(eventsOf("half.wav"), (std::vector<std::string>{"play", "play"}));
}

TEST_F(AudioPlayerTest, PlayWhilePlayingChangesNothing) {
    const auto player = AudioPlayer::create(m_half);
    ASSERT_NE(player, nullptr);
    player->play();
    advance(0.3);
    EXPECT_TRUE(player->play());
    EXPECT_NEAR(player->currentTime(), 0.3, 1e-9);
    EXPECT_EQ(eventsOf("half.wav"), std::vector<std::string>{"play"});
}

TEST_F(AudioPlayerTest, LoopsCountPassesAndEndlessLoopsNeverFinish) {
    const auto twice = AudioPlayer::create(m_half);
    ASSERT_NE(twice, nullptr);
    twice->setNumberOfLoops(1);
    twice->play();
    advance(0.7);
    EXPECT_TRUE(twice->isPlaying());
    EXPECT_NEAR(twice->currentTime(), 0.2, 1e-9);  // within the second pass
    advance(0.31);
    EXPECT_FALSE(twice->isPlaying());

    const auto endless = AudioPlayer::create(m_half);
    ASSERT_NE(endless, nullptr);
    endless->setNumberOfLoops(-1);
    endless->play();
    advance(3600.2);
    EXPECT_TRUE(endless->isPlaying());
    EXPECT_NEAR(endless->currentTime(), 0.2, 1e-6);
    endless->pause();
    advance(1);
    endless->play();
    EXPECT_NEAR(endless->currentTime(), 0.2, 1e-6);
}

TEST_F(AudioPlayerTest, MusicAndEffectsPlayTogetherAndANewEffectCutsTheLastOne) {
    const auto music = AudioPlayer::createStreaming(*foundation::resources::pathFor("background", "mp3"));
    ASSERT_NE(music, nullptr);
    music->setNumberOfLoops(-1);
    music->prepareToPlay();
    music->play();

    const auto first = AudioPlayer::create(*foundation::resources::pathFor("correct", "wav"));
    ASSERT_NE(first, nullptr);
    first->play();
    advance(0.1);
    first->stop();  // the caller cuts the previous effect before starting the next
    const auto second = AudioPlayer::create(*foundation::resources::pathFor("error", "wav"));
    ASSERT_NE(second, nullptr);
    second->play();

    EXPECT_TRUE(music->isPlaying());
    EXPECT_FALSE(first->isPlaying());
    EXPECT_TRUE(second->isPlaying());
    advance(second->duration() + 0.01);
    EXPECT_FALSE(second->isPlaying());
    EXPECT_TRUE(music->isPlaying());

    std::vector<std::string> played;
    for (const auto& r : AudioEngine::shared().history())
        if (r.event == "play") played.push_back(r.file);
    EXPECT_EQ(played, (std::vector<std::string>{"background.mp3", "correct.wav", "error.wav"}));
}

TEST_F(AudioPlayerTest, PlayersKeepTheirStateAcrossAnOutputShutdown) {
    const auto player = AudioPlayer::create(m_half);
    ASSERT_NE(player, nullptr);
    player->setNumberOfLoops(-1);
    player->play();
    advance(0.1);
    AudioEngine::shared().shutdown();
    EXPECT_TRUE(player->isPlaying());
    player->pause();
    EXPECT_NEAR(player->currentTime(), 0.1, 1e-9);
    player->play();
    // A new player opens the output again.
    const auto other = AudioPlayer::create(m_half);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(AudioEngine::shared().isOpen());
    EXPECT_TRUE(other->play());
    EXPECT_TRUE(player->isPlaying());
}

TEST_F(AudioPlayerTest, StreamingPlayerReadsItsFileOnlyWhenItPlays) {
    const auto dir = env.home();
    EXPECT_EQ(AudioPlayer::createStreaming(dir / "absent.mp3"), nullptr);
    EXPECT_EQ(AudioPlayer::createStreaming(dir), nullptr);

    const auto music = AudioPlayer::createStreaming(*foundation::resources::pathFor("background", "mp3"));
    ASSERT_NE(music, nullptr);
    music->setNumberOfLoops(-1);
    EXPECT_TRUE(music->prepareToPlay());
    EXPECT_FALSE(music->isPlaying());
    advance(1);
    EXPECT_FALSE(music->isLoaded()) << "prepared but never played: the file stays unread";
    EXPECT_TRUE(music->play());
    EXPECT_FALSE(music->isLoaded()) << "opened once the turn's work is done";
    endTurn();
    EXPECT_TRUE(music->isLoaded());
    EXPECT_TRUE(musicPlaying());

    // A file that does not decode is found out when it first plays: a sound of no length,
    // which leaves the music that plays alone.
    std::ofstream(dir / "garbage.mp3") << "this is not a sound at all, just some text";
    const auto garbage = AudioPlayer::createStreaming(dir / "garbage.mp3");
    ASSERT_NE(garbage, nullptr);
    EXPECT_FALSE(garbage->play());
    endTurn();
    EXPECT_FALSE(garbage->isLoaded());
    EXPECT_EQ(garbage->duration(), 0);
    EXPECT_TRUE(musicPlaying());
    EXPECT_TRUE(music->isPlaying());

    // Paused or stopped before its turn ends, a stream never reaches the mixer; played again,
    // it starts where the clock says.
    const auto late = AudioPlayer::createStreaming(*foundation::resources::pathFor("background", "mp3"));
    ASSERT_NE(late, nullptr);
    late->setNumberOfLoops(-1);
    late->play();
    late->pause();
    endTurn();
    EXPECT_FALSE(late->isLoaded());
    late->play();
    late->stop();
    endTurn();
    EXPECT_FALSE(late->isLoaded());
    EXPECT_TRUE(music->isPlaying());
}

TEST_F(AudioPlayerTest, StreamingMusicPausesAndResumesWhereItWasOnTheMixer) {
    const auto music = AudioPlayer::createStreaming(*foundation::resources::pathFor("background", "mp3"));
    ASSERT_NE(music, nullptr);
    music->setNumberOfLoops(-1);
    music->play();
    endTurn();
    advance(2.5);
    music->pause();
    EXPECT_TRUE(musicPaused());
    advance(3);
    music->play();
    EXPECT_FALSE(musicPaused());
    EXPECT_TRUE(musicPlaying());
    EXPECT_NEAR(music->currentTime(), 2.5, 1e-9);

    // Across a closed output the stream opens again and starts where the clock says it is.
    music->pause();
    AudioEngine::shared().shutdown();
    EXPECT_FALSE(music->isLoaded());
    music->play();
    endTurn();
    EXPECT_TRUE(music->isLoaded());
    EXPECT_TRUE(musicPlaying());
    EXPECT_NEAR(musicPosition(), 2.5, 0.2);
    advance(0.5);
    EXPECT_NEAR(music->currentTime(), 3.0, 1e-9);

    // A second stream takes the mixer's one music slot; the first keeps its state, silently.
    const auto other = AudioPlayer::createStreaming(*foundation::resources::pathFor("background", "mp3"));
    ASSERT_NE(other, nullptr);
    other->play();
    endTurn();
    EXPECT_TRUE(music->isPlaying());
    music->stop();
    EXPECT_TRUE(musicPlaying()) << "stopping the first leaves the second playing";
}

TEST_F(AudioPlayerTest, SilenceStopsEverySoundAndKeepsTheOutputOpen) {
    const auto music = AudioPlayer::createStreaming(*foundation::resources::pathFor("background", "mp3"));
    const auto effect = AudioPlayer::create(m_half);
    ASSERT_TRUE(music && effect);
    music->setNumberOfLoops(-1);
    music->play();
    effect->play();
    endTurn();
    ASSERT_TRUE(musicPlaying());
    ASSERT_GT(channelsPlaying(), 0);

    AudioEngine::shared().silence();
    EXPECT_TRUE(AudioEngine::shared().isOpen());
    EXPECT_FALSE(musicPlaying());
    EXPECT_EQ(channelsPlaying(), 0);
    // The players' state runs on; playing again after a pause sounds again.
    music->pause();
    music->play();
    endTurn();
    EXPECT_TRUE(musicPlaying());
}

TEST_F(AudioPlayerTest, MusicAskedForWhileTheOutputOpensInTheBackgroundStartsOnceItHasOpened) {
    AudioEngine::shared().shutdown();
    AudioEngine::shared().openInBackground();
    const auto music = AudioPlayer::createStreaming(*foundation::resources::pathFor("background", "mp3"));
    ASSERT_NE(music, nullptr);
    music->setNumberOfLoops(-1);
    EXPECT_TRUE(music->play());
    // Nothing of the output starts before the turn that asked for it is done.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    endTurn();
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([] { return musicPlaying(); }, 10.0))
        << "the music starts when the main loop takes the opened output up";
    EXPECT_TRUE(AudioEngine::shared().isOpen());
    EXPECT_FALSE(AudioEngine::shared().isOpening());
    EXPECT_TRUE(music->isPlaying());
    EXPECT_NEAR(musicPosition(), 0, 0.2) << "a first start begins where the sound does";

    // An effect made while the output opens waits for it, and so has its mixer.
    AudioEngine::shared().shutdown();
    AudioEngine::shared().openInBackground();
    const auto effect = AudioPlayer::create(m_half);
    ASSERT_NE(effect, nullptr);
    EXPECT_TRUE(AudioEngine::shared().isOpen());
    EXPECT_TRUE(effect->play());
    EXPECT_GT(channelsPlaying(), 0);
}

TEST_F(AudioPlayerTest, WithoutTheMixerLibraryPlayersKeepTimeSilentlyAndALaterOpenLoadsIt) {
    std::optional<WithoutMixerLibrary> missing(std::in_place);
    foundation::LogCapture log;
    auto& engine = AudioEngine::shared();
    // The same on the opening thread as on the main loop: one line, no output.
    engine.openInBackground();
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return !engine.isOpening(); }, 10.0));
    EXPECT_FALSE(engine.isOpen());
    EXPECT_EQ(engine.mixer(), nullptr);
    EXPECT_TRUE(engine.isSilent());
    EXPECT_EQ(engine.driverName(), "");
    EXPECT_EQ(log.count("audio: cannot load the mixer (libmazzolin-no-such-mixer.so.0"), 1u);
    EXPECT_EQ(log.count("audio:"), 1u) << "one line says it";

    // An effect still knows its length (a WAV's header) and runs on the clock.
    const auto effect = AudioPlayer::create(m_half);
    ASSERT_NE(effect, nullptr);
    EXPECT_NEAR(effect->duration(), 0.5, 0.01);
    EXPECT_TRUE(effect->play());
    advance(0.3);
    effect->pause();
    effect->play();
    EXPECT_NEAR(effect->currentTime(), 0.3, 1e-9);
    advance(0.21);
    EXPECT_FALSE(effect->isPlaying());

    // Music plays on the clock, its file never read.
    const auto music = AudioPlayer::createStreaming(*foundation::resources::pathFor("background", "mp3"));
    ASSERT_NE(music, nullptr);
    music->setNumberOfLoops(-1);
    EXPECT_TRUE(music->play());
    endTurn();
    advance(1.5);
    EXPECT_TRUE(music->isPlaying());
    EXPECT_FALSE(music->isLoaded());
    music->pause();
    EXPECT_EQ(eventsOf("half.wav"), (std::vector<std::string>{"play", "pause", "resume"}));
    EXPECT_EQ(eventsOf("background.mp3"), (std::vector<std::string>{"play", "pause"}));
    EXPECT_EQ(log.count("audio:"), 1u) << "playing without a mixer logs nothing more";

    // With the library there again, the next open loads it and the paused music sounds on it.
    missing.reset();
    EXPECT_TRUE(engine.open());
    ASSERT_NE(engine.mixer(), nullptr);
    music->play();
    endTurn();
    EXPECT_TRUE(music->isLoaded());
    EXPECT_TRUE(musicPlaying());
    EXPECT_NEAR(music->currentTime(), 1.5, 1e-9);
}

// No sound card: ALSA, given a configuration that names no device, opens none. The output still
// opens on the opening thread, as at launch, on SDL's dummy driver, and says so once; a later
// open lands there too.
TEST_F(AudioPlayerTest, WithoutASoundDeviceTheOutputOpensSilentlyOnTheDummyDriver) {
    const auto noDevices = env.home() / "asound.conf";
    std::ofstream{noDevices};
    auto& engine = AudioEngine::shared();
    engine.shutdown();
    testsupport::ScopedEnv driver("SDL_AUDIODRIVER", "alsa");
    testsupport::ScopedEnv config("ALSA_CONFIG_PATH", noDevices.string());
    foundation::LogCapture log;
    engine.openInBackground();
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return !engine.isOpening(); }, 10.0));
    if (log.contains("audio: no audio output")) GTEST_SKIP() << "SDL has no ALSA driver here";
    ASSERT_TRUE(engine.isOpen());
    EXPECT_EQ(engine.driverName(), "dummy");
    EXPECT_TRUE(engine.isSilent());
    EXPECT_EQ(log.count("audio: no sound device (ALSA"), 1u);
    EXPECT_EQ(log.count("audio:"), 1u);
    const auto effect = AudioPlayer::create(m_half);
    ASSERT_NE(effect, nullptr);
    EXPECT_TRUE(effect->play());
    EXPECT_GT(channelsPlaying(), 0) << "the mixer works on the dummy driver";

    engine.shutdown();
    EXPECT_TRUE(engine.open());
    EXPECT_EQ(engine.driverName(), "dummy");
    engine.shutdown();
}

TEST(AudioWithoutMixerTest, TheGameLaunchesAndPlaysItsSoundsSilently) {
    WithoutMixerLibrary missing;
    testsupport::AppHarness app;
    auto delegate = app.app();
    ASSERT_TRUE(delegate);
    EXPECT_FALSE(AudioEngine::shared().isOpen());
    auto music = delegate->backgroundMusicPlayer();
    ASSERT_TRUE(music);
    app.advance(2);
    EXPECT_TRUE(music->isPlaying());
    delegate->playSound("correct");
    auto effect = delegate->soundMusicPlayer();
    ASSERT_TRUE(effect && effect->isPlaying());
    app.advance(effect->duration() + 0.01);
    EXPECT_FALSE(effect->isPlaying());
    EXPECT_EQ(app.playedSounds(), (std::vector<std::string>{"background.mp3", "correct.wav"}));
}

TEST(MixerLibraryTest, LoadsOnlyALibraryWithEveryFunction) {
    std::string error;
    EXPECT_EQ(media::Mixer::load("libmazzolin-no-such-mixer.so.0", error), nullptr);
    EXPECT_NE(error.find("libmazzolin-no-such-mixer.so.0"), std::string::npos) << error;

    // SDL itself loads, but has none of the mixer's functions.
    error.clear();
    EXPECT_EQ(media::Mixer::load("libSDL2-2.0.so.0", error), nullptr);
    EXPECT_NE(error.find("lacks Mix_OpenAudioDevice"), std::string::npos) << error;
    EXPECT_NE(error.find("Mix_GetMusicPosition"), std::string::npos) << error;

    error.clear();
    const media::Mixer* mixer = media::Mixer::load(media::Mixer::libraryName(), error);
    ASSERT_NE(mixer, nullptr) << error;
    EXPECT_TRUE(mixer->OpenAudioDevice && mixer->GetMusicPosition);
    EXPECT_EQ(media::Mixer::load(media::Mixer::libraryName(), error), mixer) << "loaded once";
}

}  // namespace
