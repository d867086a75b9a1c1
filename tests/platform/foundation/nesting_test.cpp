// One nesting limit for every decoder of outside bytes and for the writers: at the limit a value
// goes both ways, past it the decode fails (without recursing into the depth) and writers refuse.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "foundation/Archive.h"
#include "foundation/Value.h"

using foundation::Bytes;
using foundation::kMaxNestingDepth;
using foundation::Value;

namespace {

// `levels` arrays, or dictionaries under `key`, around the integer 1.
Value nested(int levels, const char* key = nullptr) {
    Value v(1);
    for (int i = 0; i < levels; ++i)
        v = key ? Value(Value::Dictionary{{key, std::move(v)}}) : Value(Value::Array{std::move(v)});
    return v;
}

std::string nestedJson(int levels, const std::string& open, const std::string& close, const std::string& inner = "1") {
    std::string text;
    text.reserve(levels * (open.size() + close.size()) + inner.size());
    for (int i = 0; i < levels; ++i) text += open;
    text += inner;
    for (int i = 0; i < levels; ++i) text += close;
    return text;
}

Bytes repeated(std::size_t count, std::uint8_t head, Bytes tail) {
    Bytes out(count, head);
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

}  // namespace

TEST(NestingLimit, JsonDecodesAtTheLimitAndFailsPastItAtAnyDepth) {
    const int limit = kMaxNestingDepth;
    struct Case {
        std::string name;
        std::string text;
        bool decodes;
    };
    const std::vector<Case> cases = {
        {"arrays at the limit", nestedJson(limit, "[", "]"), true},
        {"objects at the limit", nestedJson(limit, "{\"a\":", "}"), true},
        {"empty innermost array at the limit", nestedJson(limit - 1, "[", "]", "[]"), true},
        {"arrays one past", nestedJson(limit + 1, "[", "]"), false},
        {"objects one past", nestedJson(limit + 1, "{\"a\":", "}"), false},
        {"empty innermost object one past", nestedJson(limit, "[", "]", "{}"), false},
        {"100,000 brackets", nestedJson(100000, "[", "]"), false},
        {"100,000 unclosed brackets", std::string(100000, '['), false},
        {"category list with a deep field", "{\"records\":[],\"x\":" + nestedJson(100000, "[", "]", "") + "}", false},
        {"30,000 levels in a record", "{\"records\":[{\"id\":1,\"x\":" + nestedJson(30000, "[", "]", "") + "}]}", false},
    };
    for (const auto& c : cases) {
        const auto decoded = Value::fromJson(c.text);
        EXPECT_EQ(decoded.has_value(), c.decodes) << c.name;
        const Bytes bytes(c.text.begin(), c.text.end());
        EXPECT_EQ(Value::fromJson(bytes).has_value(), c.decodes) << c.name << " (bytes)";
        if (decoded) {
            EXPECT_EQ(Value::fromJson(decoded->toJson()), decoded) << c.name;
        }
    }
    // The decoder keeps what the parser's tree kept: the last of a repeated key, big numbers.
    EXPECT_EQ((*Value::fromJson(R"({"a":1,"a":2})"))["a"].asInt(), 2);
    EXPECT_EQ(Value::fromJson("18446744073709551615")->asInt(), std::numeric_limits<std::int64_t>::max());
}

TEST(NestingLimit, WritersRefuseWhatCouldNotBeReadBack) {
    const int limit = kMaxNestingDepth;
    EXPECT_TRUE(nested(limit).nestsWithin());
    EXPECT_FALSE(nested(limit + 1).nestsWithin());
    EXPECT_TRUE(Value(5).nestsWithin(0));
    EXPECT_FALSE(Value(Value::Array{}).nestsWithin(0));

    EXPECT_FALSE(nested(limit).toJson().empty());
    EXPECT_TRUE(nested(limit + 1).toJson().empty());
    EXPECT_FALSE(foundation::archive(nested(limit)).empty());
    EXPECT_TRUE(foundation::archive(nested(limit + 1)).empty());
    EXPECT_FALSE(foundation::unarchive(foundation::archive(nested(limit + 1))));
}

TEST(NestingLimit, ArchivesRoundTripAtTheLimitAndFailPastItAtAnyDepth) {
    const int limit = kMaxNestingDepth;
    // Keys that begin with "$" and dates take wrapper levels in the archive: still within the limit.
    Value datedLeaf(foundation::Date{7});
    for (int i = 0; i < limit; ++i) datedLeaf = Value(Value::Dictionary{{"$k", std::move(datedLeaf)}});
    for (const auto& [name, value] :
         std::vector<std::pair<std::string, Value>>{{"arrays", nested(limit)},
                                                    {"dictionaries", nested(limit, "k")},
                                                    {"wrapped dictionaries around a date", datedLeaf}}) {
        const auto back = foundation::unarchive(foundation::archive(value));
        ASSERT_TRUE(back) << name;
        EXPECT_EQ(*back, value) << name;
    }

    // Bytes that nest past the limit, written by hand: the CBOR array head 0x81 (one element)
    // and the indefinite array 0x9f, around the integer 1.
    struct Case {
        std::string name;
        Bytes bytes;
    };
    Bytes pastLimit = repeated(limit + 1, 0x81, {0x01});
    Bytes indefinite = repeated(200000, 0x9f, {0x01});
    indefinite.insert(indefinite.end(), 200000, 0xff);
    const std::vector<Case> cases = {
        {"one past", pastLimit},
        {"200,000 arrays", repeated(200000, 0x81, {0x01})},
        {"200,000 arrays cut short", Bytes(200000, 0x81)},
        {"200,000 indefinite arrays", indefinite},
        {"200,000 one-entry maps", [] {
             Bytes b;
             for (int i = 0; i < 200000; ++i) b.insert(b.end(), {0xa1, 0x61, 'k'});
             b.push_back(0x01);
             return b;
         }()},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(foundation::unarchive(c.bytes)) << c.name;
        EXPECT_FALSE(foundation::unarchiveObject(c.bytes)) << c.name;
        const auto entries = foundation::unarchiveEntries(c.bytes);
        if (c.bytes[0] == 0xa1) {  // a dictionary whose one entry is too deep: only that entry fails
            ASSERT_TRUE(entries);
            EXPECT_TRUE(entries->values.empty());
            EXPECT_EQ(entries->unreadable, std::vector<std::string>{"k"});
        } else {
            EXPECT_FALSE(entries) << c.name;
        }
    }
}

TEST(NestingLimit, DictionaryEntriesReadOneByOne) {
    const Value::Dictionary readable = {
        {"points", Value(120)},
        {"list", nested(kMaxNestingDepth - 1)},
        {"own", nested(kMaxNestingDepth)},  // at the limit as an entry of its own
        {"when", Value(foundation::Date{99})},
    };
    for (const bool reservedKey : {false, true}) {
        auto expected = readable;
        if (reservedKey) expected["$id"] = Value("X");
        auto written = expected;
        written["deep"] = nested(kMaxNestingDepth + 5);
        const Bytes bytes = foundation::archiveEntries(written);
        auto read = foundation::unarchiveEntries(bytes);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->values, expected) << "the entry past the limit is not written";

        // A file from a writer without the limit: the deep entry costs only itself.
        nlohmann::json file = nlohmann::json::from_cbor(bytes);
        nlohmann::json deep = 1;
        for (int i = 0; i < 5000; ++i) deep = nlohmann::json::array({std::move(deep)});
        (reservedKey ? file["$dict"] : file)["deep"] = std::move(deep);
        read = foundation::unarchiveEntries(nlohmann::json::to_cbor(file));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->values, expected);
        EXPECT_EQ(read->unreadable, std::vector<std::string>{"deep"});
    }
    // The same bytes as one archive of the dictionary when every entry fits in it.
    Value::Dictionary shallow = readable;
    shallow.erase("own");
    EXPECT_EQ(foundation::archiveEntries(shallow), foundation::archive(Value(shallow)));

    // No dictionary at all, a date, an object or a key that is no text: nothing.
    EXPECT_FALSE(foundation::unarchiveEntries(foundation::archive(Value(5))));
    EXPECT_FALSE(foundation::unarchiveEntries(foundation::archive(Value(foundation::Date{3}))));
    EXPECT_FALSE(foundation::unarchiveEntries(Bytes{}));
    EXPECT_FALSE(foundation::unarchiveEntries(Bytes{0xa1, 0x01, 0x02}));
    EXPECT_FALSE(foundation::unarchiveEntries(Bytes{0xa2, 0x61, 'k', 0x01}));  // cut short
}
