#pragma once
// The root object of the running game: the launch (window, root navigation, home screen, music,
// the delayed analytics and push start), the life cycle, the push hooks and the callback URLs;
// also the keeper of the sounds, the points balance and the answer counters.
// Only the entry point, the test harness and the benchmarks name this class; the game reaches it
// through its AppContext (context/AppContext.h).
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "foundation/Value.h"
#include "context/AppContext.h"
#include "ui/Application.h"
#include "ui/GestureRecognizer.h"

namespace ui {
class NavigationController;
class Window;
}  // namespace ui
namespace media {
class AudioPlayer;
}
class HomeViewController;

class AppDelegate : public ui::ApplicationDelegate,
                    public ui::GestureRecognizerDelegate,
                    public AppContext,
                    public std::enable_shared_from_this<AppDelegate> {
public:
    AppDelegate() = default;

    // The shared application's delegate when it is this class; nullptr otherwise.
    static std::shared_ptr<AppDelegate> shared();

    // Life cycle (the platform calls them on the main thread).
    bool didFinishLaunching(const foundation::Value& launchOptions) override;
    void willResignActive() override;
    void didEnterBackground() override;
    void willEnterForeground() override;
    void didBecomeActive() override;
    void willTerminate() override;
    void didRegisterForRemoteNotificationsWithDeviceToken(const foundation::Bytes& deviceToken) override;
    void didReceiveRemoteNotification(const foundation::Value& userInfo) override;
    bool openURL(const std::string& url, const std::string& sourceApplication,
                 const foundation::Value& annotation) override;

    // Push and analytics start, 0.5 s after launch.
    void initStatisticsAndJpush(const foundation::Value& launchOptions);
    void initJPushWithOptions(const foundation::Value& launchOptions);
    // After each activation: the push tags and alias, 10 s later.
    void handleThePushRelatedAfterApplicationDidBecomeActive(ui::Application* application);
    void handleThePushTagDelay();
    void tagsAliasCallback(int resCode, const std::set<std::string>& tags, const std::string& alias);

    // Sounds. A missing type means "wav" for effects and "mp3" for music.
    void playSound(const std::string& name, const std::optional<std::string>& type = std::nullopt) override;
    void playBackgroundSound(const std::string& name, const std::optional<std::string>& type = std::nullopt);
    void handleBackgroundMusicPause();
    void handleBackgroundMusicPlay();
    void handleSoundMusicPause();
    void handleSoundMusicPlay();
    // The switches of the personal page: invert, pause or resume, store.
    void handleBackgroundMusic() override;
    void handleSoundMusic() override;

    // Points and counters; every change is stored before these return.
    void addCoin(std::int32_t coin) override;
    void subCoin(std::int32_t coin) override;
    void updateCoin();
    void addHasWinNum() override;
    void addHasFailNum() override;

    // Fields.
    std::shared_ptr<ui::Window> window() const override { return m_window; }
    void setWindow(std::shared_ptr<ui::Window> window) { m_window = std::move(window); }
    std::shared_ptr<ui::NavigationController> rootNav() const override { return m_rootNav; }
    void setRootNav(std::shared_ptr<ui::NavigationController> nav) { m_rootNav = std::move(nav); }
    const std::shared_ptr<HomeViewController>& homeVC() const { return m_homeVC; }
    void setHomeVC(std::shared_ptr<HomeViewController> home) { m_homeVC = std::move(home); }
    bool isPad() const override { return m_isPad; }
    void setIsPad(bool isPad) { m_isPad = isPad; }
    bool noBackgroundMusic() const override { return m_noBackgroundMusic; }
    void setNoBackgroundMusic(bool off) { m_noBackgroundMusic = off; }
    bool noSoundMusic() const override { return m_noSoundMusic; }
    void setNoSoundMusic(bool off) { m_noSoundMusic = off; }
    const std::shared_ptr<media::AudioPlayer>& backgroundMusicPlayer() const { return m_backgroundMusicPlayer; }
    void setBackgroundMusicPlayer(std::shared_ptr<media::AudioPlayer> player) { m_backgroundMusicPlayer = std::move(player); }
    const std::shared_ptr<media::AudioPlayer>& soundMusicPlayer() const { return m_soundMusicPlayer; }
    void setSoundMusicPlayer(std::shared_ptr<media::AudioPlayer> player) { m_soundMusicPlayer = std::move(player); }
    std::int32_t hasHowManyCoin() const override { return m_hasHowManyCoin; }
    // Stored at once, as every other change of the balance.
    void setHasHowManyCoin(std::int32_t coins) override;
    std::int32_t hasWinNum() const override { return m_hasWinNum; }
    void setHasWinNum(std::int32_t n) { m_hasWinNum = n; }
    std::int32_t hasFailNum() const override { return m_hasFailNum; }
    void setHasFailNum(std::int32_t n) { m_hasFailNum = n; }
    std::uint64_t userBackgrondTaskIdentifer() const override { return m_userBackgrondTaskIdentifer; }
    void setUserBackgrondTaskIdentifer(std::uint64_t identifier) override { m_userBackgrondTaskIdentifer = identifier; }
    const foundation::Value::Array& puzzleHistoryArray() const { return m_puzzleHistoryArray; }
    void setPuzzleHistoryArray(foundation::Value::Array array) { m_puzzleHistoryArray = std::move(array); }

private:
    // Loading of the balance, the counters and the effects switch, before anything uses them.
    void loadStoredScores();
    // Tells the player, once per run, that points and progress cannot be saved for now.
    void tellProgressCannotBeSaved();

    std::shared_ptr<ui::Window> m_window;
    std::shared_ptr<ui::NavigationController> m_rootNav;
    std::shared_ptr<HomeViewController> m_homeVC;
    bool m_isPad = false;
    bool m_noBackgroundMusic = false;
    bool m_noSoundMusic = false;
    std::shared_ptr<media::AudioPlayer> m_backgroundMusicPlayer;
    std::shared_ptr<media::AudioPlayer> m_soundMusicPlayer;
    std::int32_t m_hasHowManyCoin = 0;
    std::int32_t m_hasWinNum = 0;
    std::int32_t m_hasFailNum = 0;
    std::uint64_t m_userBackgrondTaskIdentifer = 0;
    foundation::Value::Array m_puzzleHistoryArray;
    bool m_toldCannotSave = false;
    std::shared_ptr<class CustomPopView> m_cannotSavePopView;
};
