#pragma once
// A fresh home for tests of the store: the data layer's settings, a picture host, and the
// store singletons forgotten before and after, so each test opens its own database.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Value.h"
#include "support/TestEnvironment.h"

namespace testsupport {

inline constexpr const char* kTestPictureHost = "http://pics.test";

// Closes the shared connection and forgets the store singletons.
void resetDataStores();

class DbTest : public EnvironmentTest {
protected:
    DbTest();
    ~DbTest() override;
    // <home>/data/db/game.sqlite
    std::filesystem::path dbPath() const;
};

// A server puzzle record: "id", "category_id", "category_name", "title", "difficulty",
// "image", "analysis" and three answers of which the second is correct.
foundation::Value puzzleRecord(long long id, const std::string& categoryName = "脑筋急转弯");
// A page: records for the given ids, in that order.
foundation::Value puzzlePage(const std::vector<long long>& ids);

// Runs the sqlcipher command-line tool on the file with the statements on its input; the
// tool's output (errors included), or nothing when the tool is missing.
std::optional<std::string> runSqlcipherTool(const std::filesystem::path& file, const std::string& input);

}  // namespace testsupport
