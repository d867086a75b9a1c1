/*
 * Checks how Value parses JSON text, reads itself as an integer or a flag, writes itself as text
 * and compares across kinds, mostly as tables of inputs and the results expected.
 */
#include <gtest/gtest.h>

#include "foundation/Value.h"

using foundation::Bytes;
using foundation::Value;

TEST(Value, JsonFragmentsAndContainers) {
    EXPECT_EQ(Value::fromJson("5"), Value(5));
    EXPECT_EQ(Value::fromJson("\"x\""), Value("x"));
    EXPECT_EQ(Value::fromJson("true"), Value(true));
    EXPECT_TRUE(Value::fromJson("null")->isNull());
    // Text that is not JSON, empty text and an unclosed object give an empty result, while a bare
    // scalar such as 5 or null parses.
    EXPECT_FALSE(Value::fromJson("<html>"));
    EXPECT_FALSE(Value::fromJson(""));
    EXPECT_FALSE(Value::fromJson("{\"a\":1"));

    auto v = Value::fromJson(R"({"records":[{"id":12,"name":"谜","x":null,"f":1.5}]})");
    ASSERT_TRUE(v);
    const Value& record = (*v)["records"][0];
    EXPECT_EQ(record["id"].asInt(), 12);
    EXPECT_EQ(record["name"].asString(), "谜");
    EXPECT_TRUE(record.contains("x"));
    // A key holding null counts as present until withoutNulls drops it.
    EXPECT_FALSE(record.withoutNulls().contains("x"));
    EXPECT_DOUBLE_EQ(record["f"].asDouble(), 1.5);
    EXPECT_TRUE((*v)["missing"]["deeper"].isNull());
    EXPECT_EQ(Value::fromJson(v->toJson()), v);
}

TEST(Value, IntegerAndFlagReadings) {
    struct Case {
        Value value;
        std::int64_t integer;
        bool flag;
    } cases[] = {
        {Value(), 0, false},
        {Value(""), 0, false},
        {Value("12abc"), 12, true},
        {Value("  -7"), -7, false},
        {Value("0"), 0, false},
        {Value("05"), 5, false},  // flag looks at the first character only
        {Value("abc"), 0, false},
        {Value(3), 3, true},
        {Value(0), 0, false},
        {Value(2.9), 2, true},
        {Value(true), 1, true},
        {Value(Value::Array{}), 0, false},
        {Value("99999999999999999999999"), INT64_MAX, true},
    };
    // Overflow clamps to INT64_MAX and a double truncates (2.9 reads as 2); leading blanks are
    // skipped for the integer but make the flag false.
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.integerValue(), c.integer) << c.value.description();
        EXPECT_EQ(c.value.flagValue(), c.flag) << c.value.description();
    }
}

TEST(Value, DescriptionsMatchTheTextForms) {
    EXPECT_EQ(Value(12).description(), "12");
    EXPECT_EQ(Value().description(), "(null)");
    EXPECT_EQ(Value("a b").description(), "a b");
    EXPECT_EQ(Value(Bytes{}).description(), "<>");
    EXPECT_EQ(Value(Bytes{0x0a, 0x0b, 0x0c, 0x0d, 0xff}).description(), "<0a0b0c0d ff>");
    Bytes token(32, 0xab);
    // 32 bytes give 64 hex digits, 7 spaces between the groups of four bytes and two brackets: 73
    // characters.
    EXPECT_EQ(Value(token).description().size(), 73u);
}

TEST(Value, NumbersCompareAcrossKinds) {
    EXPECT_EQ(Value(2), Value(2.0));
    EXPECT_NE(Value(2), Value("2"));
    EXPECT_NE(Value(true), Value(1));
}
