/*
 * Tests how the data managers turn loosely typed records into puzzle, answer and category objects,
 * and how those objects archive. A fixture row mimics what the store returns, with the answers
 * archived as bytes by convertObjToNSData; most tests alter that row and check the converted
 * fields. Together the tests pin down how text, null, missing and odd values are read. They also
 * fix that only a plain absolute path is joined to the picture host, that elements without a
 * usable id are skipped, and that objects survive a round trip through the archiver.
 */
#include <gtest/gtest.h>

#include "data/CategoryObjManager.h"
#include "data/ConvertToNSData.h"
#include "data/DataSettings.h"
#include "data/PuzzleObjManager.h"
#include "data/answerObjManager.h"
#include "foundation/Archive.h"
#include "support/DbTestSupport.h"

using foundation::Value;
using testsupport::kTestPictureHost;

namespace {

// The database fixture comes from the test support; kTestPictureHost is the host the converters
// are expected to put in front of picture paths.
class ConvertersTest : public testsupport::DbTest {};

// Three answers to puzzle 7: the second is correct and carries an unknown key, and the third gives
// every field as text. Together they cover order, extra keys and numbers written as text.
Value answersArray() {
    return Value(Value::Array{
        Value(Value::Dictionary{{"id", 71}, {"puzzle_id", 7}, {"answer", "a dog"}, {"correct", 0}}),
        Value(Value::Dictionary{{"id", 72}, {"puzzle_id", 7}, {"answer", "a cat"}, {"correct", 1}, {"extra", "kept"}}),
        Value(Value::Dictionary{{"id", "73"}, {"puzzle_id", "7"}, {"answer", "a fox"}, {"correct", "0"}}),
    });
}

// A stored row as the store hands it back: integer columns as numbers, never-set state as "".
Value storedRow() {
    // Both category columns are present; the tests expect categoryId to come from
    // actual_category_id ("5"), not from category_id (3).
    return Value(Value::Dictionary{
        {"id", 7},
        {"actual_category_id", "5"},
        {"category_id", 3},
        {"category_name", "谜语"},
        {"title", "What has keys but no locks?"},
        {"difficulty", 4},
        {"image", "/pics/7.png"},
        {"analysis", "A piano."},
        {"answers", convertObjToNSData(answersArray())},
        {"isPlayed", ""},
        {"type", ""},
        {"isCollect", ""},
        {"collect_time", ""},
        {"only_id", 57},
    });
}

TEST_F(ConvertersTest, StoredRowBecomesPuzzleWithItsAnswersInOrder) {
    // Numeric columns such as id and only_id come out as text on the object.
    const auto puzzle = PuzzleObjManager::sharedInstance().convertToObjWithDict(storedRow());
    EXPECT_EQ(puzzle->puzzleId, "7");
    EXPECT_EQ(puzzle->categoryId, "5");
    EXPECT_EQ(puzzle->categoryName, "谜语");
    EXPECT_EQ(puzzle->difficult, 4);
    EXPECT_EQ(puzzle->title, "What has keys but no locks?");
    EXPECT_EQ(puzzle->analysis, "A piano.");
    // The picture path is joined to the picture host.
    EXPECT_EQ(puzzle->imageSrc, std::string(kTestPictureHost) + "/pics/7.png");
    EXPECT_EQ(puzzle->onlyId, "57");
    // Never answered, played or favourited: "" reads as 0 and false.
    EXPECT_EQ(puzzle->type, 0);
    EXPECT_FALSE(puzzle->isCollect);
    EXPECT_FALSE(puzzle->isPlayed);
    EXPECT_EQ(puzzle->collectTime, "");

    ASSERT_EQ(puzzle->answersArray.size(), 3u);
    std::vector<std::string> texts;
    std::vector<bool> correct;
    for (const auto& answer : puzzle->answersArray) {
        texts.push_back(answer->answer);
        correct.push_back(answer->isCorrect);
        EXPECT_EQ(answer->puzzleId, "7");
        EXPECT_FALSE(answer->isSelected);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"a dog", "a cat", "a fox"}));
    EXPECT_EQ(correct, (std::vector<bool>{false, true, false}));
    // An id given as the text "73" reads the same as a numeric one.
    EXPECT_EQ(puzzle->answersArray[2]->answerId, "73");
}

TEST_F(ConvertersTest, PuzzleFieldReadings) {
    struct Case {
        const char* name;
        Value::Dictionary changes;
        std::function<void(const PuzzleObj&)> check;
    };
    // Each case changes a few columns of the stored row and checks only the fields it concerns.
    const std::vector<Case> cases = {
        {"empty image keeps no prefix", {{"image", ""}}, [](const PuzzleObj& p) { EXPECT_EQ(p.imageSrc, ""); }},
        {"null image reads as absent", {{"image", nullptr}}, [](const PuzzleObj& p) { EXPECT_EQ(p.imageSrc, ""); }},
        {"played, right, favourite", {{"isPlayed", 1}, {"type", 1}, {"isCollect", 1}, {"collect_time", "2015-05-03 09:05:00"}},
         [](const PuzzleObj& p) {
             EXPECT_TRUE(p.isPlayed);
             EXPECT_EQ(p.type, 1);
             EXPECT_TRUE(p.isCollect);
             EXPECT_EQ(p.collectTime, "2015-05-03 09:05:00");
         }},
        {"favourite removed", {{"isCollect", 0}}, [](const PuzzleObj& p) { EXPECT_FALSE(p.isCollect); }},
        {"flags from text", {{"isCollect", "1"}, {"isPlayed", "0"}, {"type", "2"}},
         [](const PuzzleObj& p) {
             EXPECT_TRUE(p.isCollect);
             EXPECT_FALSE(p.isPlayed);
             EXPECT_EQ(p.type, 2);
         }},
        {"leading integer of text", {{"difficulty", "3 stars"}}, [](const PuzzleObj& p) { EXPECT_EQ(p.difficult, 3); }},
        {"integer truncated to 32 bits", {{"difficulty", 4294967297LL}}, [](const PuzzleObj& p) { EXPECT_EQ(p.difficult, 1); }},
        {"server record: answers still an array", {{"answers", answersArray()}},
         [](const PuzzleObj& p) { EXPECT_TRUE(p.answersArray.empty()); }},
        {"answers as the array's text form", {{"answers", answersArray().description()}},
         [](const PuzzleObj& p) { EXPECT_TRUE(p.answersArray.empty()); }},
        {"answers blob that does not decode", {{"answers", foundation::Bytes{0xff, 0x00, 0x13}}},
         [](const PuzzleObj& p) { EXPECT_TRUE(p.answersArray.empty()); }},
        {"nulls read as absent", {{"title", nullptr}, {"type", nullptr}, {"isCollect", nullptr}, {"answers", nullptr}},
         [](const PuzzleObj& p) {
             EXPECT_EQ(p.title, "");
             EXPECT_EQ(p.type, 0);
             EXPECT_FALSE(p.isCollect);
             EXPECT_TRUE(p.answersArray.empty());
         }},
    };
    // Worked readings: "3 stars" gives 3 from its leading integer, and 4294967297, which is 2^32 +
    // 1, keeps only its low 32 bits and gives 1. Answers decode only from archived bytes, so an
    // array, the array's text form, or bytes that fail to decode all give no answers.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Value row = storedRow();
        // set replaces or adds a key in this copy; the other columns keep their stored values.
        for (const auto& [key, value] : c.changes) row.set(key, value);
        c.check(*PuzzleObjManager::sharedInstance().convertToObjWithDict(row));
    }

    // A record with no keys still converts, giving empty text and zero values rather than failing.
    const auto empty = PuzzleObjManager::sharedInstance().convertToObjWithDict(Value(Value::Dictionary{}));
    EXPECT_EQ(empty->puzzleId, "");
    EXPECT_EQ(empty->difficult, 0);
    EXPECT_TRUE(empty->answersArray.empty());
}

TEST_F(ConvertersTest, CategoryRecords) {
    // Categories keep the input order, and the ids 12 and "4" both come out as text.
    const auto categories = CategoryObjManager::sharedInstance().convertToObjArrayWithDictArray(Value(Value::Array{
        Value(Value::Dictionary{{"id", 12}, {"name", "谜语"}, {"image", "/logos/12.png"}}),
        Value(Value::Dictionary{{"id", "4"}, {"name", "IQ"}, {"image", ""}}),
    }));
    ASSERT_EQ(categories.size(), 2u);
    EXPECT_EQ(categories[0]->categoryId, "12");
    EXPECT_EQ(categories[0]->name, "谜语");
    EXPECT_EQ(categories[0]->logoSrc, std::string(kTestPictureHost) + "/logos/12.png");
    EXPECT_EQ(categories[1]->categoryId, "4");
    // An empty image gives the bare host here, whereas a puzzle's empty image gives no URL at all.
    EXPECT_EQ(categories[1]->logoSrc, kTestPictureHost);  // joined even to an empty path
    // Absent and null are formatted like any value; the record is still built, and "(null)" is
    // no path on the picture host.
    const auto noId = CategoryObjManager::sharedInstance().convertToObjWithDict(
        Value(Value::Dictionary{{"name", "no id"}, {"image", nullptr}}));
    // A single conversion formats a missing id as "(null)", while list conversion skips such
    // records.
    EXPECT_EQ(noId->categoryId, "(null)");
    EXPECT_EQ(noId->logoSrc, "");
}

TEST_F(ConvertersTest, APictureValueThatIsNoPlainPathIsNoPicture) {
    const std::string host = kTestPictureHost;
    struct Case {
        Value image;
        std::string url;  // the same for a category's logo and a puzzle's picture
    } cases[] = {
        {"/images/a.png", host + "/images/a.png"},
        {"/images/a b.png", ""},
        {"/images/中文.png?v=2", host + "/images/中文.png?v=2"},
        {"/a@b/c.png", host + "/a@b/c.png"},
        {"@evil.example/x.png", ""},
        {":8080/x.png", ""},
        {".evil.example/x.png", ""},
        {"images/x.png", ""},
        {"//evil/x", ""},
        {"/\\evil/x", ""},
        {"/images\\..\\x.png", ""},
        {"http://evil/", ""},
        {"/images/x.png\r\nHost: evil", ""},
        {"/images/\x01x.png", ""},
        {"/images/x.png\x7f", ""},
        {Value(5), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image.description());
        // Both converters must give the same result for each value.
        EXPECT_EQ(CategoryObjManager::sharedInstance()
                      .convertToObjWithDict(Value(Value::Dictionary{{"id", 1}, {"image", c.image}}))
                      ->logoSrc,
                  c.url);
        Value row = storedRow();
        row.set("image", c.image);
        EXPECT_EQ(PuzzleObjManager::sharedInstance().convertToObjWithDict(row)->imageSrc, c.url);
    }
}

TEST_F(ConvertersTest, ElementsThatAreNotObjectsOrHaveNoUsableIdAreSkipped) {
    // Scalars, null, a nested array and a fraction: none of them is a dictionary, so each one is
    // dropped.
    const Value junk[] = {Value(42), Value("text"), Value(), Value(true), Value(Value::Array{Value(1)}), Value(3.5)};
    Value::Array categoryList;
    for (const auto& j : junk) categoryList.push_back(j);
    categoryList.push_back(Value(Value::Dictionary{{"id", 7}, {"name", "good"}}));
    // Absent, null, non-numeric, empty, negative, zero-led "007" and 2.5 are all unusable ids;
    // only 7 and "8" are kept.
    for (const Value& id : {Value(), Value(nullptr), Value("abc"), Value(""), Value(-3), Value("007"), Value(2.5)})
        categoryList.push_back(Value(Value::Dictionary{{"id", id}, {"name", "no usable id"}}));
    categoryList.push_back(Value(Value::Dictionary{{"id", "8"}, {"name", "good too"}}));
    const auto categories = CategoryObjManager::sharedInstance().convertToObjArrayWithDictArray(Value(categoryList));
    ASSERT_EQ(categories.size(), 2u);
    EXPECT_EQ(categories[0]->categoryId, "7");
    EXPECT_EQ(categories[1]->categoryId, "8");

    Value::Array answers;
    for (const auto& j : junk) answers.push_back(j);
    // Junk placed before the real answers must be dropped without shifting them, so the first kept
    // answer is still "a dog".
    for (const auto& a : answersArray().asArray()) answers.push_back(a);
    Value row = storedRow();
    row.set("answers", convertObjToNSData(Value(answers)));
    const auto puzzle = PuzzleObjManager::sharedInstance().convertToObjWithDict(row);
    ASSERT_EQ(puzzle->answersArray.size(), 3u);
    EXPECT_EQ(puzzle->answersArray[0]->answer, "a dog");

    const auto puzzles =
        PuzzleObjManager::sharedInstance().convertToObjArrayWithDictArray(Value::Array{Value(1), storedRow(), Value("x")});
    ASSERT_EQ(puzzles.size(), 1u);
    EXPECT_EQ(puzzles[0]->puzzleId, "7");
}

TEST_F(ConvertersTest, ArrayConversionsOfNothingAreEmpty) {
    // Neither a value that is not an array nor an empty array yields any element, and all three
    // managers return an empty list.
    for (const Value& input : {Value(), Value(Value::Array{}), Value("not an array"), Value(Value::Dictionary{})}) {
        EXPECT_TRUE(PuzzleObjManager::sharedInstance().convertToObjArrayWithDictArray(input).empty());
        EXPECT_TRUE(answerObjManager::sharedInstance().convertToObjArrayWithDictArray(input).empty());
        EXPECT_TRUE(CategoryObjManager::sharedInstance().convertToObjArrayWithDictArray(input).empty());
    }
    const auto puzzles = PuzzleObjManager::sharedInstance().convertToObjArrayWithDictArray(
        Value::Array{storedRow(), Value(Value::Dictionary{{"id", 9}})});
    ASSERT_EQ(puzzles.size(), 2u);
    EXPECT_EQ(puzzles[1]->puzzleId, "9");
}

TEST_F(ConvertersTest, ArchivesComeBackEqual) {
    const Value answers = answersArray();
    // Archiving an array and then unarchiving it gives back an equal value.
    EXPECT_EQ(convertNSDataToObj(Value(convertObjToNSData(answers))), answers);
    // Only data is unarchived; any other receiver gives nothing, not itself.
    EXPECT_TRUE(convertNSDataToObj(answers).isNull());
    EXPECT_TRUE(convertNSDataToObj(Value("")).isNull());

    answerObj answer;
    answer.answerId = "72";
    answer.puzzleId = "7";
    answer.answer = "a cat";
    answer.isCorrect = true;
    // A single answer archives as an object and unarchives to the same class with the same fields.
    const auto decoded = std::dynamic_pointer_cast<answerObj>(foundation::unarchiveObject(convertObjToNSData(answer)));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->answerId, "72");
    EXPECT_EQ(decoded->puzzleId, "7");
    EXPECT_EQ(decoded->answer, "a cat");
    EXPECT_TRUE(decoded->isCorrect);
    // The fields can also be read by property name, which returns the stored text as a Value.
    EXPECT_EQ(decoded->property("puzzleId"), Value("7"));

    foundation::Coder coder;
    answer.encode(coder);
    EXPECT_EQ(coder.decode("4"), Value(1));

    CategoryObj category;
    category.categoryId = "12";
    category.name = "谜语";
    category.logoSrc = "http://x/y.png";
    // Category objects round-trip the same way, including the logo URL.
    const auto back = std::dynamic_pointer_cast<CategoryObj>(foundation::unarchiveObject(convertObjToNSData(category)));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->categoryId, "12");
    EXPECT_EQ(back->name, "谜语");
    EXPECT_EQ(back->logoSrc, "http://x/y.png");
}

}  // namespace
