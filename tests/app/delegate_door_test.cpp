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

// Paths are relative to the source root, with forward slashes. The files allowed to include the
// delegate header are the entry point, the delegate's own source, the test harness, the benchmarks
// and one tool.
bool allowedToInclude(const std::string& relative) {
    return relative == "app/main.cpp" || relative == "app/AppDelegate.cpp" || relative.starts_with("tests/support/") ||
           relative.starts_with("bench/") || relative == "tools/social-try/main.cpp";
}

TEST(SourceTree, OnlyTheEntryPointTheHarnessAndTheBenchmarksIncludeTheDelegate) {
    // MZ_SOURCE_DIR must be defined by the build as the root of the source tree.
    const fs::path root = MZ_SOURCE_DIR;
    // Matches both the quoted and the angle-bracket form, with optional spaces after # and after
    // include.
    const std::regex include(R"(#\s*include\s*["<]app/AppDelegate\.h[">])");
    std::vector<std::string> offenders;
    int scanned = 0;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const auto& path = it->path();
        const std::string name = path.filename().string();
        // Build outputs, hidden folders and resources are pruned without descending into them, so
        // copies inside them are never scanned.
        if (it->is_directory() && (name.starts_with("build") || name.starts_with(".") || name == "resources")) {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file()) continue;
        const auto ext = path.extension();
        // Only .cpp, .h and .hpp files are read; files with any other extension can never count as
        // offenders.
        if (ext != ".cpp" && ext != ".h" && ext != ".hpp") continue;
        const std::string relative = fs::relative(path, root).generic_string();
        // Allowed files are counted too, so the count reflects the whole tree rather than only the
        // files checked.
        ++scanned;
        if (allowedToInclude(relative)) continue;
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        if (std::regex_search(text.str(), include)) offenders.push_back(relative);
    }
    // A low count means the root was wrong; without this check an empty scan would pass with no
    // offenders.
    EXPECT_GT(scanned, 100) << "the source tree was not found at " << root;
    EXPECT_TRUE(offenders.empty()) << "these reach the delegate past context/AppContext.h: "
                                   << ::testing::PrintToString(offenders);
}

// The folders in the order the README gives, top first.
std::vector<std::string> includeOrder(const fs::path& root) {
    std::ifstream in(root / "README.md");
    std::string line;
    while (std::getline(in, line)) {
        if (!line.starts_with("Include order:")) continue;
        std::vector<std::string> folders;
        // Each backquoted name that ends in a slash is a folder, so "`app/` then `ui/`" yields app
        // and then ui.
        const std::regex folder("`([^`]+)/`");
        for (std::sregex_iterator it(line.begin(), line.end(), folder), end; it != end; ++it)
            folders.push_back((*it)[1].str());
        return folders;
    }
    // With no such line the order is empty, and the caller's size assertion rejects that.
    return {};
}

// The platform's libraries are included by their own names ("ui/View.h").
const std::vector<std::string> kPlatformLibraries = {"foundation", "ui", "render", "host", "net", "db", "media", "services"};

// Where an include path leads among the ordered folders; -1 outside them.
int rankOfInclude(const std::string& included, const std::vector<std::string>& order) {
    int best = -1;
    std::size_t bestLength = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        std::vector<std::string> prefixes = {order[i]};
        // The platform entry matches through the library prefixes instead of through its own name.
        if (order[i] == "platform") prefixes = kPlatformLibraries;
        for (const auto& prefix : prefixes)
            if (included.starts_with(prefix + "/") && prefix.size() > bestLength) {
                best = static_cast<int>(i);
                bestLength = prefix.size();
            }
    }
    return best;
}

TEST(SourceTree, EveryIncludeRunsDownTheReadmesFolderOrder) {
    const fs::path root = MZ_SOURCE_DIR;
    const auto order = includeOrder(root);
    ASSERT_GE(order.size(), 5u) << "README.md has no \"Include order:\" line";
    // The platform libraries must sit last, at the bottom of the order.
    ASSERT_EQ(order.back(), "platform");
    // Only quoted includes are checked; system headers in angle brackets are left alone.
    const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<std::string> upward;
    int scanned = 0;
    // A file's rank is the index of its folder; index 0 is the top.
    for (std::size_t rank = 0; rank < order.size(); ++rank) {
        const fs::path folder = root / order[rank];
        ASSERT_TRUE(fs::is_directory(folder)) << "the README names " << order[rank] << "/, which is not there";
        for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
            const auto ext = it->path().extension();
            if (!it->is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
            ++scanned;
            std::ifstream in(it->path());
            std::string line;
            while (std::getline(in, line)) {
                std::smatch m;
                if (!std::regex_search(line, m, include)) continue;
                const int target = rankOfInclude(m[1].str(), order);
                // A target with a lower index sits above the including file, so the include runs
                // upward. For example, with the order app, data, platform, a data file that
                // includes "app/X.h" is reported. Includes within the same folder and includes
                // that match no folder pass.
                if (target >= 0 && target < static_cast<int>(rank))
                    upward.push_back(fs::relative(it->path(), root).generic_string() + " includes " + m[1].str());
            }
        }
    }
    // A count above 100 shows the listed folders were actually read.
    EXPECT_GT(scanned, 100);
    EXPECT_TRUE(upward.empty()) << "includes that run up the folder order:\n" << ::testing::PrintToString(upward);
}

}  // namespace
