/*
 * Checks that any Value comes back unchanged from archive and unarchive, and that an Archivable
 * object comes back through the class registered under its name. Bad or cut-short bytes must give
 * an empty result instead of a crash. Sample writes its fields under the keys "1" and "2", and its
 * static decode reads the same keys. It has to be registered before unarchiveObject can rebuild
 * it.
 */
#include <random>

#include <gtest/gtest.h>

#include "foundation/Archive.h"

using foundation::Bytes;
using foundation::Value;

namespace {
struct Sample : foundation::Archivable {
    std::string id;
    std::int64_t n = 0;
    std::string archiveClassName() const override { return "Sample"; }
    void encode(foundation::Coder& c) const override {
        c.encode("1", Value(id));
        c.encode("2", Value(n));
    }
    Value property(const std::string& name) const override { return name == "id" ? Value(id) : Value(); }
    static std::shared_ptr<Sample> decode(const foundation::Coder& c) {
        auto s = std::make_shared<Sample>();
        s->id = c.decode("1").asString();
        s->n = c.decodeInteger("2");
        return s;
    }
};

// The integer is one past 2^53 in magnitude, so it only survives if integers are not carried as
// doubles. The "$reserved" key and the text under a "$date" key check that such names come back as
// ordinary entries.
Value everyKind() {
    return Value(Value::Dictionary{
        {"null", Value()},
        {"bool", Value(false)},
        {"int", Value(-9007199254740993LL)},
        {"double", Value(0.1)},
        {"text", Value("答案 \"quoted\"")},
        {"data", Value(Bytes{0, 1, 254, 255})},
        {"date", Value(foundation::Date{1.5e9})},
        {"$reserved", Value("kept")},
        {"array", Value(Value::Array{Value(1), Value("two"), Value(Value::Array{})})},
        {"nested", Value(Value::Dictionary{{"$date", Value("not a date")}})},
    });
}
}  // namespace

TEST(Archive, RoundTripsEveryKind) {
    const Value original = everyKind();
    auto back = foundation::unarchive(foundation::archive(original));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, original);
}

TEST(Archive, ObjectsRoundTripThroughTheirRegisteredClass) {
    foundation::registerArchivable<Sample>("Sample");
    Sample s;
    s.id = "1001";
    s.n = 7;
    auto back = std::dynamic_pointer_cast<Sample>(foundation::unarchiveObject(foundation::archiveObject(s)));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id, "1001");
    EXPECT_EQ(back->n, 7);
    // A plain value archive is no object, and an object archive is no plain value.
    EXPECT_FALSE(foundation::unarchiveObject(foundation::archive(Value("x"))));
    EXPECT_FALSE(foundation::unarchive(foundation::archiveObject(s)));
}

TEST(Archive, GarbageAndTruncationsGiveNothingAndNeverCrash) {
    foundation::registerArchivable<Sample>("Sample");
    const Bytes good = foundation::archive(everyKind());
    // Every proper prefix, from zero bytes to one byte short, must be rejected. The full length is
    // left out because it decodes.
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
        EXPECT_FALSE(foundation::unarchive(Bytes(good.begin(), good.begin() + cut))) << "cut at " << cut;
    }
    // The fixed seed gives the same 4000 inputs on each run. The results are discarded, so only a
    // crash or a hang fails here.
    std::mt19937 random(7);
    for (int i = 0; i < 4000; ++i) {
        Bytes noise(std::uniform_int_distribution<int>(0, 64)(random));
        for (auto& b : noise) b = static_cast<std::uint8_t>(random());
        // Odd rounds use the valid archive instead and XOR one byte with a value from 1 to 255, so
        // exactly one byte always changes.
        if (i % 2) {  // flip bytes of a valid archive too
            noise = good;
            noise[random() % noise.size()] ^= static_cast<std::uint8_t>(1 + random() % 255);
        }
        (void)foundation::unarchive(noise);
        (void)foundation::unarchiveObject(noise);
    }
}
