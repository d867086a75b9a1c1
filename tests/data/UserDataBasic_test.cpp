/*
 * These tests cover UserDataBasic, a static front over the standard UserDefaults store for ints,
 * bools, floats, objects and arrays of archived objects. Keys that are absent read as zero, false,
 * null or empty. Each write must be on disk before it returns, which the tests check by opening a
 * second store on the same file. A write of the value already stored leaves the file alone. Object
 * arrays are stored as one data item per object and decoded through the Entry class that SetUp
 * registers, so registration must come before any read of an array.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "data/UserDataBasic.h"
#include "foundation/UserDefaults.h"
#include "support/TestEnvironment.h"

using foundation::Value;

namespace {
// Entry is the smallest Archivable the array helpers need. Both fields are encoded, but property
// exposes only puzzleId, which is the name removal matches objects by.
struct Entry : foundation::Archivable {
    std::string puzzleId;
    std::string note;
    std::string archiveClassName() const override { return "UserDataBasicTestEntry"; }
    void encode(foundation::Coder& c) const override {
        c.encode("puzzleId", Value(puzzleId));
        c.encode("note", Value(note));
    }
    // Any other property name reads as null.
    Value property(const std::string& name) const override { return name == "puzzleId" ? Value(puzzleId) : Value(); }
    static std::shared_ptr<Entry> decode(const foundation::Coder& c) {
        auto e = std::make_shared<Entry>();
        e->puzzleId = c.decode("puzzleId").asString();
        e->note = c.decode("note").asString();
        return e;
    }
};

std::shared_ptr<Entry> entry(std::string id, std::string note) {
    auto e = std::make_shared<Entry>();
    e->puzzleId = std::move(id);
    e->note = std::move(note);
    return e;
}

// Casts each decoded object to Entry, relying on the registration in SetUp so that every object in
// the test arrays decodes as an Entry.
std::vector<std::string> notes(const std::vector<UserDataBasic::Object>& objects) {
    std::vector<std::string> out;
    for (const auto& o : objects) out.push_back(std::static_pointer_cast<Entry>(o)->note);
    return out;
}
}  // namespace

class UserDataBasicTest : public testsupport::EnvironmentTest {
protected:
    // Binds the archived class name to Entry, so decoding the stored data builds Entry objects.
    void SetUp() override { foundation::registerArchivable<Entry>("UserDataBasicTestEntry"); }
    // What another process would read now: every write must already be on disk.
    static foundation::UserDefaults onDisk() { return foundation::UserDefaults(foundation::UserDefaults::standard().path()); }
};

TEST_F(UserDataBasicTest, AbsentKeysReadAsZeroNoAndNil) {
    // Each absent key reads as its kind's empty value rather than failing: 0, false, null, 0.0 or
    // an empty array.
    EXPECT_EQ(UserDataBasic::getIntValueForKey(UDKey::HasHowManyCoins), 0);
    EXPECT_FALSE(UserDataBasic::getBoolValueForKey(UDKey::NoSoundMusic));
    EXPECT_TRUE(UserDataBasic::getObjectForKey(UDKey::CategoryData).isNull());
    EXPECT_EQ(UserDataBasic::getFloatValueForkey("UD_Float"), 0.0f);
    EXPECT_TRUE(UserDataBasic::getObjectArrayForKey("UD_Array").empty());
}

TEST_F(UserDataBasicTest, EveryWriteIsOnDiskBeforeItReturns) {
    UserDataBasic::setIntValue(-20, UDKey::HasHowManyCoins);
    UserDataBasic::setBoolValue(true, UDKey::NoBackgroundMusic);
    UserDataBasic::setFloatValue(0.75f, "UD_Float");
    UserDataBasic::setObject(Value(foundation::Bytes{9, 8}), UDKey::DeviceToken);
    // A separate store on the same path sees only what reached the file, not the shared store's
    // memory.
    auto disk = onDisk();
    EXPECT_EQ(disk.integer(UDKey::HasHowManyCoins), -20);
    EXPECT_TRUE(disk.boolean(UDKey::NoBackgroundMusic));
    EXPECT_EQ(disk.object(UDKey::DeviceToken), Value(foundation::Bytes{9, 8}));
    EXPECT_EQ(UserDataBasic::getIntValueForKey(UDKey::HasHowManyCoins), -20);
    EXPECT_EQ(UserDataBasic::getFloatValueForkey("UD_Float"), 0.75f);
}

TEST_F(UserDataBasicTest, AWriteOfTheStoredValueLeavesTheDiskAlone) {
    const auto path = foundation::UserDefaults::standard().path();
    // Reads the file's inode number, or 0 when stat fails. The test expects a write to give the
    // file a new inode, so an unchanged inode means no write happened.
    const auto inode = [&] {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
    };
    UserDataBasic::setIntValue(40, UDKey::HasHowManyCoins);
    UserDataBasic::setBoolValue(false, UDKey::NoSoundMusic);
    const auto written = inode();
    ASSERT_NE(written, 0u);
    // The same values again must not touch the file.
    UserDataBasic::setIntValue(40, UDKey::HasHowManyCoins);
    UserDataBasic::setBoolValue(false, UDKey::NoSoundMusic);
    EXPECT_EQ(inode(), written);
    // A change made straight on the store and not yet written goes with the next write.
    foundation::UserDefaults::standard().set(UDKey::EverydayFirstLaunch, Value("has"));
    // The int is unchanged, but the pending change set straight on the store forces a write, and
    // the write carries it to disk.
    UserDataBasic::setIntValue(40, UDKey::HasHowManyCoins);
    EXPECT_NE(inode(), written);
    EXPECT_EQ(onDisk().object(UDKey::EverydayFirstLaunch), Value("has"));
}

TEST_F(UserDataBasicTest, ArchivedArraysAppendAndRemoveByPuzzleId) {
    UserDataBasic::saveThisObjectToArray(*entry("7", "first"), "UD_Array");
    // The array on disk holds archived data, not the object's fields.
    auto stored = onDisk().object("UD_Array");
    ASSERT_TRUE(stored.isArray());
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_TRUE(stored[0].isData());
    EXPECT_EQ(notes(UserDataBasic::getObjectArrayForKey("UD_Array")), std::vector<std::string>{"first"});

    // This call replaces the array with three entries, two of them sharing puzzle id "7".
    UserDataBasic::saveObjectArray({entry("7", "a"), entry("8", "b"), entry("7", "c")}, "UD_Array");
    // Removing an id that no entry has leaves the array as it was.
    UserDataBasic::removeThisObject(*entry("99", ""), "UD_Array");
    EXPECT_EQ(notes(UserDataBasic::getObjectArrayForKey("UD_Array")), (std::vector<std::string>{"a", "b", "c"}));
    // Removal matches every entry with the id, so both "a" and "c" go.
    UserDataBasic::removeThisObject(*entry("7", ""), "UD_Array");
    EXPECT_EQ(notes(UserDataBasic::getObjectArrayForKey("UD_Array")), std::vector<std::string>{"b"});
}

TEST_F(UserDataBasicTest, FirstLoginQuestionSaysYesWhateverIsStoredAndWritesNothing) {
    // Not a once-a-day gate: asking again the same day, or with any record under the key, is yes.
    for (const Value& stored : {Value(), Value(false), Value(std::int64_t(0)), Value(std::string("2015-05-10"))}) {
        // The null case writes nothing, so the key stays absent on the first pass. Each later pass
        // overwrites it.
        if (!stored.isNull()) UserDataBasic::setObject(stored, "UD_LastLogin");
        EXPECT_TRUE(UserDataBasic::todayIsFirstLoginNeedAddCoinForKey("UD_LastLogin"));
        EXPECT_TRUE(UserDataBasic::todayIsFirstLoginNeedAddCoinForKey("UD_LastLogin"));
        // The value on disk is still the one stored, so asking twice wrote nothing.
        EXPECT_EQ(onDisk().object("UD_LastLogin"), stored) << stored.description();
    }
}
