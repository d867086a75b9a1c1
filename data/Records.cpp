/*
 * Keyed archiving of the answer, category and user records. Each encode writes its fields under
 * short numeric keys, and the matching static decode reads the same keys back into a freshly made
 * shared object, so the keys used in encode and decode must stay paired. Text fields are read
 * through decodedText, so an archive that lacks a key still decodes, with that field empty.
 */
#include "data/CategoryObj.h"
#include "data/RecordFields.h"
#include "data/UserObj.h"
#include "data/answerObj.h"

using foundation::Coder;
using foundation::Value;

namespace {
// Archived text fields come back as text; anything else is read through its text form.
std::string decodedText(const Coder& coder, const std::string& key) {
    // An absent or null key gives "", and a value that is not text gives its description, so
    // decoding never fails on a text field.
    return recordfields::textOf(coder.decode(key));
}
}  // namespace

// ---- answerObj ----

void answerObj::encode(Coder& coder) const {
    coder.encode("1", answerId);
    coder.encode("2", puzzleId);
    coder.encode("3", answer);
    // Stored as an integer; decode turns any non-zero value back into true.
    coder.encode("4", isCorrect ? 1 : 0);
}

std::shared_ptr<answerObj> answerObj::decode(const Coder& coder) {
    auto object = std::make_shared<answerObj>();
    object->answerId = decodedText(coder, "1");
    object->puzzleId = decodedText(coder, "2");
    object->answer = decodedText(coder, "3");
    object->isCorrect = coder.decodeInteger("4") != 0;
    return object;
}

Value answerObj::property(const std::string& name) const {
    if (name == "answerId") return answerId;
    if (name == "puzzleId") return puzzleId;
    if (name == "answer") return answer;
    if (name == "isCorrect") return isCorrect;
    if (name == "isSelected") return isSelected;
    // Unknown names give a null value. UserDataBasic::removeThisObject matches elements on
    // "puzzleId" through this method.
    return {};
}

// ---- CategoryObj ----

void CategoryObj::encode(Coder& coder) const {
    coder.encode("1", categoryId);
    coder.encode("2", name);
    coder.encode("3", logoSrc);
}

std::shared_ptr<CategoryObj> CategoryObj::decode(const Coder& coder) {
    auto object = std::make_shared<CategoryObj>();
    object->categoryId = decodedText(coder, "1");
    object->name = decodedText(coder, "2");
    object->logoSrc = decodedText(coder, "3");
    return object;
}

Value CategoryObj::property(const std::string& key) const {
    if (key == "categoryId") return categoryId;
    if (key == "name") return name;
    if (key == "logoSrc") return logoSrc;
    return {};
}

// ---- UserObj ----

UserObj& UserObj::sharedInstance() {
    // Built on the first call and shared afterwards; decode always makes a separate object, never
    // this one.
    static UserObj instance;
    return instance;
}

void UserObj::encode(Coder& coder) const { coder.encode("1", collectArray); }

std::shared_ptr<UserObj> UserObj::decode(const Coder& coder) {
    auto object = std::make_shared<UserObj>();
    object->collectArray = coder.decode("1").asArray();
    return object;
}
