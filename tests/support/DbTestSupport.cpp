/*
 * Test helpers for the store: DbTest adds the data layer's settings and a test picture host to the
 * per-test environment and resets the store singletons at both ends of a test. puzzleRecord and
 * puzzlePage build puzzle values shaped like the server's, and runSqlcipherTool pipes statements
 * into the command-line tool.
 */
#include "support/DbTestSupport.h"

#include <cstdio>
#include <fstream>

#include "data/DataSettings.h"
#include "data/FMDBManager.h"
#include "data/HistoryObjManager.h"
#include "foundation/Config.h"
#include "foundation/Paths.h"

namespace testsupport {

using foundation::Value;

// History goes first, then the FMDB manager. The destructor runs the same reset, so the next test
// does not see the previous test's singletons.
void resetDataStores() {
    HistoryObjManager::resetForTesting();
    FMDBManager::resetForTesting();
}

DbTest::DbTest() {
    registerDataSettings();
    // The override lives in the shared Config, which the environment clears when it is torn down
    // after this fixture.
    foundation::Config::shared().setOverride("pictureHost", kTestPictureHost);
    resetDataStores();
}

DbTest::~DbTest() { resetDataStores(); }

std::filesystem::path DbTest::dbPath() const { return foundation::paths::dataDir() / "db" / "game.sqlite"; }

Value puzzleRecord(long long id, const std::string& categoryName) {
    Value::Array answers;
    for (int i = 0; i < 3; ++i) {
        answers.push_back(Value(Value::Dictionary{
            {"id", id * 10 + i},
            {"puzzle_id", id},
            {"answer", "答案 " + std::to_string(i)},
            {"correct", i == 1 ? 1 : 0},
        }));
    }
    // Every field comes from the id. Id 4 gives difficulty 4, image "/pics/4.png" and answer ids
    // 40, 41 and 42. An odd id such as 7 gives difficulty 2 and an empty image.
    return Value(Value::Dictionary{
        {"id", id},
        {"category_id", 3},
        {"category_name", categoryName},
        {"title", "Puzzle " + std::to_string(id) + "?"},
        {"difficulty", static_cast<int>(id % 5)},
        {"image", id % 2 ? "" : "/pics/" + std::to_string(id) + ".png"},
        {"analysis", "Because it's a trick."},
        {"answers", std::move(answers)},
    });
}

Value puzzlePage(const std::vector<long long>& ids) {
    Value::Array records;
    for (long long id : ids) records.push_back(puzzleRecord(id));
    return Value(std::move(records));
}

std::optional<std::string> runSqlcipherTool(const std::filesystem::path& file, const std::string& input) {
    if (!std::filesystem::exists("/usr/bin/sqlcipher")) return std::nullopt;
    // The script is written beside the database file, so that folder must exist and be writable.
    const auto script = file.parent_path() / "tool-input.sql";
    {
        std::ofstream out(script);
        out << input;
    }
    // Both paths are wrapped in single quotes, and stderr is merged into the pipe so the tool's
    // errors come back as output.
    const std::string command = "/usr/bin/sqlcipher '" + file.string() + "' < '" + script.string() + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string output;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    ::pclose(pipe);
    std::filesystem::remove(script);
    return output;
}

}  // namespace testsupport
