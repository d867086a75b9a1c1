#include "data/CategoryObjManager.h"
#include "data/ConvertToNSData.h"
#include "data/PuzzleObjManager.h"
#include "data/RecordFields.h"
#include "data/answerObjManager.h"
#include "network/PuzzleServerProtocol.h"

using foundation::Value;
namespace fields = recordfields;

namespace {
// One record per dictionary, in order. Elements that are not dictionaries (an answer from
// outside may hold anything) are skipped, and so are those `usable` refuses.
template <typename Manager>
auto convertEach(const Manager& manager, const Value::Array& dicts, bool (*usable)(const Value&) = nullptr) {
    std::vector<decltype(manager.convertToObjWithDict(Value()))> objects;
    objects.reserve(dicts.size());
    for (const auto& dict : dicts)
        if (dict.isDictionary() && (!usable || usable(dict))) objects.push_back(manager.convertToObjWithDict(dict));
    return objects;
}

// A tile opens its category's pages, which are asked for and stored by its id.
bool hasCategoryId(const Value& dict) { return fields::decimalId(dict["id"]).has_value(); }
}  // namespace

// ---- answerObjManager ----

answerObjManager& answerObjManager::sharedInstance() {
    static answerObjManager instance;
    return instance;
}

std::shared_ptr<answerObj> answerObjManager::convertToObjWithDict(const Value& dict) const {
    auto object = std::make_shared<answerObj>();
    object->answerId = fields::text(dict, "id");
    object->puzzleId = fields::text(dict, "puzzle_id");
    object->answer = fields::text(dict, "answer");
    object->isCorrect = fields::flag(dict, "correct");
    return object;
}

answerObjArray answerObjManager::convertToObjArrayWithDictArray(const Value& dictArray) const {
    return convertEach(*this, dictArray.asArray());
}

// ---- CategoryObjManager ----

CategoryObjManager& CategoryObjManager::sharedInstance() {
    static CategoryObjManager instance;
    return instance;
}

std::shared_ptr<CategoryObj> CategoryObjManager::convertToObjWithDict(const Value& dict) const {
    auto object = std::make_shared<CategoryObj>();
    // "%@" of the value: an absent or null id reads "(null)", and the record is still built.
    object->categoryId = dict["id"].description();
    object->name = fields::text(dict, "name");
    // Joined always, even to an empty path; a value that is no plain path is no picture.
    object->logoSrc = PuzzleServerProtocol::pictureUrl(dict["image"].description());
    return object;
}

CategoryObjArray CategoryObjManager::convertToObjArrayWithDictArray(const Value& dictArray) const {
    return convertEach(*this, dictArray.asArray(), &hasCategoryId);
}

// ---- PuzzleObjManager ----

PuzzleObjManager& PuzzleObjManager::sharedInstance() {
    static PuzzleObjManager instance;
    return instance;
}

std::shared_ptr<PuzzleObj> PuzzleObjManager::convertToObjWithDict(const Value& dict) const {
    auto object = std::make_shared<PuzzleObj>();
    object->puzzleId = fields::text(dict, "id");
    object->categoryId = fields::text(dict, "actual_category_id");
    object->categoryName = fields::text(dict, "category_name");
    object->difficult = fields::integer(dict, "difficulty");
    object->imageSrc = fields::text(dict, "image");
    if (!object->imageSrc.empty()) object->imageSrc = PuzzleServerProtocol::pictureUrl(object->imageSrc);
    object->title = fields::text(dict, "title");
    object->analysis = fields::text(dict, "analysis");
    object->answersArray =
        answerObjManager::sharedInstance().convertToObjArrayWithDictArray(convertNSDataToObj(dict["answers"]));
    object->type = fields::integer(dict, "type");
    object->isCollect = fields::flag(dict, "isCollect");
    object->isPlayed = fields::flag(dict, "isPlayed");
    object->collectTime = fields::text(dict, "collect_time");
    object->onlyId = fields::text(dict, "only_id");
    return object;
}

PuzzleObjArray PuzzleObjManager::convertToObjArrayWithDictArray(const Value::Array& dictArray) const {
    return convertEach(*this, dictArray);
}

PuzzleObjArray PuzzleObjManager::convertToObjArrayWithDictArray(const Value& dictArray) const {
    return convertToObjArrayWithDictArray(dictArray.asArray());
}
