// The game reaches the application delegate only through its AppContext: naming the delegate's
// class anywhere else would let a screen use setters that skip storing the balance.
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

bool allowedToInclude(const std::string& relative) {
    return relative == "app/main.cpp" || relative == "app/AppDelegate.cpp" || relative.starts_with("tests/support/") ||
           relative.starts_with("bench/") || relative == "tools/social-try/main.cpp";
}

TEST(SourceTree, OnlyTheEntryPointTheHarnessAndTheBenchmarksIncludeTheDelegate) {
    const fs::path root = MZ_SOURCE_DIR;
    const std::regex include(R"(#\s*include\s*["<]app/AppDelegate\.h[">])");
    std::vector<std::string> offenders;
    int scanned = 0;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const auto& path = it->path();
        const std::string name = path.filename().string();
        if (it->is_directory() && (name.starts_with("build") || name.starts_with(".") || name == "resources")) {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file()) continue;
        const auto ext = path.extension();
        if (ext != ".cpp" && ext != ".h" && ext != ".hpp") continue;
        const std::string relative = fs::relative(path, root).generic_string();
        ++scanned;
        if (allowedToInclude(relative)) continue;
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        if (std::regex_search(text.str(), include)) offenders.push_back(relative);
    }
    EXPECT_GT(scanned, 100) << "the source tree was not found at " << root;
    EXPECT_TRUE(offenders.empty()) << "these reach the delegate past screens/AppContext.h: "
                                   << ::testing::PrintToString(offenders);
}

}  // namespace
