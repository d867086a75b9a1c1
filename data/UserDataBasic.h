/*
 * Declares the game's user-defaults key strings and UserDataBasic, a static-only front over them
 * for plain values and for arrays of archived objects. Callers pass a UDKey constant as the key,
 * and a setter and getter of the same kind must use the same key for a value to round-trip.
 */
#pragma once
// The typed front of the game's own user-defaults keys; every write is on disk before it returns.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Archive.h"
#include "foundation/Value.h"

// Every user-defaults key of the game.
namespace UDKey {
// These strings are the stored keys themselves. Changing one leaves any data saved under the old
// text unreachable.
inline constexpr const char* HasHowManyCoins = "UD_HasHowManyCoins";
inline constexpr const char* FirstLaunchInitCoin = "UD_FirstLaunchInitCoin";
inline constexpr const char* HasPassIndex = "UD_HasPassIndex";
inline constexpr const char* WinNum = "UD_WinNum";
inline constexpr const char* FailNum = "UD_FailNum";
inline constexpr const char* NoBackgroundMusic = "UD_NoBackgroundMusic";
inline constexpr const char* NoSoundMusic = "UD_NoSoundMusic";
inline constexpr const char* DeviceToken = "UD_Device_Token";
inline constexpr const char* UUID = "UD_UUID";
inline constexpr const char* CategoryData = "UD_CategoryData";
// Daily reward ("Laugnch" is the stored spelling).
inline constexpr const char* EverydayFirstLaunchFirstRunDate = "EverydayFirstLaunchFirstRunDateKey";
inline constexpr const char* EverydayFirstLaunchDate = "EverydayFirstLaugnchDateKey";
inline constexpr const char* EverydayFirstLaunch = "EverydayFirstLaunchKey";
// Rating prompt.
inline constexpr const char* GoToAppStoreFirstRunDate = "userDataGoToAppStoreFirstRunDateKey";
inline constexpr const char* GoToAppStoreDate = "userDataGoToAppStoreDateKey";
inline constexpr const char* GoToAppStore = "userDataGoToAppStoreKey";
// Social logins.
inline constexpr const char* QQAccessToken = "com.tencent.QQ.accessToken";
inline constexpr const char* QQOpenId = "com.tencent.QQ.openId";
inline constexpr const char* QQExpirationDate = "com.tencent.QQ.expirationDate";
inline constexpr const char* SinaUid = "com.sina.uid";
inline constexpr const char* SinaAccessToken = "com.sina.access_token";
inline constexpr const char* SinaExpiresIn = "com.sina.expires_in";
inline constexpr const char* SinaRemindIn = "com.sina.remind_in";
inline constexpr const char* SinaScreenName = "com.sina.screenname";
}  // namespace UDKey

class UserDataBasic {
public:
    // Not constructible; every member is static, and all state lives in user defaults.
    UserDataBasic() = delete;

    static void setObject(const foundation::Value& value, const std::string& key);
    static foundation::Value getObjectForKey(const std::string& key);  // null when absent
    static void setBoolValue(bool value, const std::string& key);
    static bool getBoolValueForKey(const std::string& key);
    static void setIntValue(std::int32_t value, const std::string& key);
    // A 32-bit value is written, but the reading comes back as 64 bits.
    static std::int64_t getIntValueForKey(const std::string& key);
    static void setFloatValue(float value, const std::string& key);
    // The lowercase "key" at the end of the name is the name callers must use.
    static float getFloatValueForkey(const std::string& key);

    using Object = std::shared_ptr<foundation::Archivable>;
    // Replaces the whole array under arrayKey; null entries are skipped.
    static void saveObjectArray(const std::vector<Object>& array, const std::string& arrayKey);
    // Elements whose data no longer unarchives are left out, so the result may be shorter than the
    // stored array.
    static std::vector<Object> getObjectArrayForKey(const std::string& key);
    // Appends one archived copy to the array already stored, keeping duplicates.
    static void saveThisObjectToArray(const foundation::Archivable& object, const std::string& arrayKey);
    // Removes every element whose puzzleId equals the object's.
    static void removeThisObject(const foundation::Archivable& object, const std::string& arrayKey);

    // The shown definition returns true for any key.
    static bool todayIsFirstLoginNeedAddCoinForKey(const std::string& key);
};
