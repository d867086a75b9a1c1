#pragma once
// The app-wide utility object: one instance for the process, made on first use.
//
// It gathers the app's loose services; each group of operations below is one concern:
//   - device: the tablet question;
//   - text, table and date utilities (stateless);
//   - activation work (daily reward, rating prompt, backup exclusion) and its observers;
//   - background work (the user upload, the background task) and the share entry.
// Held by a shared_ptr, so that the dialogs and alerts it answers can hold it weakly.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Calendar.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Value.h"
#include "social/ShareInfoObj.h"
#include "ui/AlertView.h"
#include "ui/Font.h"
#include "ui/Geometry.h"
#include "ui/ImageView.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"
#include "views/CustomPopView.h"

class ShareView;

class MHandle : public std::enable_shared_from_this<MHandle>,
                public KpAlertViewDelegate,
                public ui::AlertViewDelegate {
public:
    // The store's number for the game, a setting (MAZZOLIN_APP_STORE_ID) with this built-in value.
    static constexpr const char* kAppStoreIdSetting = "appStoreId";
    static constexpr const char* kBuiltinAppStoreId = "4960217385";
    // What the reward dialog's button gives.
    static constexpr std::int32_t kDailyRewardCoins = 20;
    // The first line of a cache-directory tag, as backup tools look for it.
    static constexpr const char* kCacheDirTagSignature = "Signature: 8a477f597d28d172789f06886806bc55";

    static MHandle& sharedInstance();
    MHandle(const MHandle&) = delete;
    MHandle& operator=(const MHandle&) = delete;

    // ---- Device ----
    // True on a tablet; the application delegate reads it once at launch.
    bool isPad() const;

    // ---- Text, table and date utilities ----
    // The height of the text laid out within the bound in the font, rounded up to a whole point.
    float getHeightWithText(const std::string& text, ui::Size size, const ui::Font& font) const;
    // Hides the separator lines below the table's last row (an empty footer view).
    void setExtraCellLineHidden(ui::TableView& tableView) const;
    // The current moment's Gregorian components in the device's time zone.
    foundation::DateComponents getDateDetailInfo() const;
    // The current date and time as "2015-5-3 9:5": no zero padding, one blank between.
    std::string getCurrentDateAndTime() const;

    // ---- Activation work ----
    // Runs at every activation: the rating prompt (only with a reachable network), the daily
    // reward dialog, then the database folder.
    void doSomethingWhenAppDidBecomeActivde();
    // The two due rules; each records its first day on its first asking.
    bool handleNeedGoToAppStoreToAddScore();
    bool handleNeedAddCoinsForEverydayFirstLaunch();
    // The rating prompt's answer: 1 is "rate", anything else a refusal.
    void alertView(ui::AlertView& alert, int clickedButtonAtIndex);
    void alertViewClickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) override;
    // The reward dialog's answer, whatever the button.
    void popView(CustomPopView& popView, int clickedButtonAtIndex) override;
    void handleHasGoToAppStoreAddScore();
    void handleRejectGoToAppStoreAddScore();
    void handleHasGetEverydayFirstLaunchCoins();
    // Stores today's day of the month under the key and writes the store.
    void todayHasGetNewDataForKey(const std::string& key);
    // The day of the month, 1 to 31.
    int getTodayDate() const;
    // Makes sure the database folder exists and tags it as excluded from backup.
    void stopSynchronousFiles();
    // Tags the folder at the path as excluded from backup; false (and a log line) when that fails.
    bool addSkipBackupAttributeToItemAtPath(const std::filesystem::path& path);
    std::string getAppStoreURL() const;
    void goToAppStore();

    // The reward dialog shown last (it stays here until the next one replaces it).
    const std::shared_ptr<CustomPopView>& firstLaunchPop() const { return m_firstLaunchPop; }
    void setFirstLaunchPop(std::shared_ptr<CustomPopView> pop);

    // ---- Background work and share entry ----
    // Runs at every entry to the background: ends the last background task, begins a new one
    // and sends the user record.
    void doSomethingWhenAppDidEnterBackground();
    // Ends the task the application delegate holds and forgets it.
    void endBackgroundTask();
    // Posts the user record (with a reachable network) and logs it either way.
    void sendUserInfoToServer();
    std::string getOSVersion() const;
    std::string getAppVersion() const;
    // "iPhone5", "iphone6" or "iphone6p" by the screen's pixel size; "iPhone 4s" otherwise.
    std::string getPhoneType() const;
    // A new random UUID text (36 characters, uppercase).
    std::string getUUID() const;

    // The share entry: without network only the toast "请检查网络设置" (the block never runs);
    // otherwise a new share sheet on the parent's view, the root navigation controller's when
    // no parent is given. The block gets the share's result from the sheet.
    void initShareViewWithShareInfoObj(ShareInfoObj shareInfo, std::shared_ptr<ui::ViewController> parentVC,
                                       ShareResultBlock isSuccess);
    // The last share sheet, kept until the next share replaces it.
    const std::shared_ptr<ShareView>& shareView() const { return m_shareView; }

    // The image view's picture enlarged to the screen's width, centred over a black backdrop on
    // the key window; a tap shrinks it back and removes it. Nothing calls these yet.
    void showBigPicWithImageView(const std::shared_ptr<ui::ImageView>& imageView);
    void hideImage(ui::Object* sender);

private:
    MHandle();
    // Registers the life-cycle observers; runs once, right after the instance is made.
    void init();
    // Puts the observers back when the notification center has dropped them.
    void ensureObservers();
    // One decision over a first-run key, a day key and a flag key.
    bool isDue(const char* firstRunKey, const char* dayKey, const char* flagKey);
    void showRatingPrompt();
    void showDailyRewardDialog();
    // The user record's nine fields, as text, keyed by field name.
    foundation::Value::Dictionary userInfoFields();

    std::shared_ptr<CustomPopView> m_firstLaunchPop;
    // Every reward dialog still on screen, the replaced ones included: a dialog keeps its
    // button's target only while someone holds it.
    std::vector<std::shared_ptr<CustomPopView>> m_openRewardPops;

    std::vector<foundation::NotificationCenter::Token> m_observerTokens;
    std::shared_ptr<ShareView> m_shareView;
    // The enlarged picture, its backdrop and where it came from (window coordinates).
    std::shared_ptr<ui::View> m_bigPicBackdrop;
    std::shared_ptr<ui::ImageView> m_bigPic;
    ui::Rect m_bigPicOrigin;
};
