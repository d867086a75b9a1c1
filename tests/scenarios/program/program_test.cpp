// The program as a player starts it: one copy per home, and layout files checked before any
// window opens.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "app/AppSettings.h"
#include "foundation/Log.h"
#include "foundation/Resources.h"
#include "host/Host.h"
#include "support/TestEnvironment.h"
#include "ui/Application.h"
#include "ui/LayoutLoader.h"

namespace {

const std::filesystem::path kProgram = std::filesystem::path(MZ_BINARY_DIR) / "mazzolin";

// The game in a process of its own, its standard error in a file.
struct Program {
    pid_t pid = -1;
    std::filesystem::path errors;

    Program(const std::vector<std::string>& arguments, std::filesystem::path errorFile,
            const std::vector<std::string>& unset = {})
        : errors(std::move(errorFile)) {
        pid = ::fork();
        if (pid == 0) {
            const int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fd, 2);
            ::dup2(fd, 1);
            for (const auto& name : unset) ::unsetenv(name.c_str());
            ::setenv("MAZZOLIN_PUZZLE_BASE", "http://127.0.0.1:9/v1/quorbel/", 1);
            ::setenv("MAZZOLIN_PICTURE_HOST", "http://127.0.0.1:9", 1);
            std::vector<char*> argv{const_cast<char*>(kProgram.c_str())};
            for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(kProgram.c_str(), argv.data());
            ::_exit(127);
        }
    }
    // The exit status; 128 + the signal when killed.
    int wait() {
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::string errorText() const {
        std::ifstream in(errors);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    ~Program() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

// True once some process holds the lock on the file.
bool lockedByAnother(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

TEST(ProgramTest, ASecondCopyOnTheSameHomeSaysSoAndExitsNonZero) {
    ASSERT_TRUE(std::filesystem::exists(kProgram)) << kProgram;
    testsupport::TempDir dir;
    const auto home = dir.path() / "home";
    const auto lock = home / "data" / ".lock";

    Program first({"--headless", "--home", home.string(), "--quit-after", "60"}, dir.path() / "first.txt");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!lockedByAnother(lock) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(lockedByAnother(lock)) << first.errorText();

    Program second({"--headless", "--home", home.string(), "--quit-after", "0"}, dir.path() / "second.txt");
    EXPECT_NE(second.wait(), 0);
    EXPECT_NE(second.errorText().find("already running with the home " + home.string()), std::string::npos)
        << second.errorText();

    // The first copy is untouched by the attempt and ends as usual; then the home is free again.
    ::kill(first.pid, SIGTERM);
    EXPECT_EQ(first.wait(), 0) << first.errorText();
    Program third({"--headless", "--home", home.string(), "--quit-after", "0"}, dir.path() / "third.txt");
    EXPECT_EQ(third.wait(), 0) << third.errorText();
}

// With no display and no --headless the program says how to run and ends (rather than running
// unseen) before it touches a home; --help and --version need no display.
TEST(ProgramTest, WithoutADisplayOnlyHeadlessHelpAndVersionRun) {
    ASSERT_TRUE(std::filesystem::exists(kProgram)) << kProgram;
    const std::vector<std::string> noDisplay{"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string says;
    } cases[] = {
        {{"--quit-after", "30"}, 1, "--headless"},
        {{"--help"}, 0, "Usage:"},
        {{"--version"}, 0, "Mazzolin"},
    };
    for (const auto& c : cases) {
        testsupport::TempDir dir;
        auto arguments = c.arguments;
        arguments.insert(arguments.end(), {"--home", (dir.path() / "home").string()});
        Program program(arguments, dir.path() / "out.txt", noDisplay);
        EXPECT_EQ(program.wait(), c.status) << c.arguments[0] << ": " << program.errorText();
        EXPECT_NE(program.errorText().find(c.says), std::string::npos) << program.errorText();
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "home")) << c.arguments[0];
    }
}

class LayoutCheckTest : public testsupport::EnvironmentTest {};

// Starts the game in a window with this home and bundle, where it must stop before the window
// opens and before the game launches, with this status; the lines it logged.
std::vector<std::string> refusedStart(const std::filesystem::path& home, const std::filesystem::path& bundle,
                                      int status) {
    host::Options options;
    options.home = home;
    options.headless = false;  // SDL's dummy driver would open the window
    bool launched = false;
    foundation::LogCapture log;
    host::Host host({"mazzolin", "Mazzolin", "0", bundle}, options);
    EXPECT_FALSE(host.start([&] {
        launched = true;
        return std::make_shared<ui::ApplicationDelegate>();
    }));
    EXPECT_EQ(host.exitCode(), status);
    EXPECT_FALSE(host.hasWindow());
    EXPECT_FALSE(launched);
    return log.lines();
}

// A damaged or missing layout file ends the run with one line naming the file and the field,
// before the window opens and before the game launches.
TEST_F(LayoutCheckTest, ABadOrMissingLayoutFileEndsTheRunBeforeAnyWindow) {
    AppSettings::registerAppSettings();
    struct Case {
        std::string name;
        std::string file;
        std::function<std::string(std::string)> damage;  // the new text; empty removes the file
        std::vector<std::string> named;                   // what the line must say
    };
    const auto replace = [](std::string from, std::string to) {
        return [from, to](std::string text) {
            const auto at = text.find(from);
            if (at != std::string::npos) text.replace(at, from.size(), to);
            return text;
        };
    };
    const std::vector<Case> cases = {
        {"a frame of the wrong type", "HomeD.json", replace("\"frame\": [0, 64, 768, 910]", "\"frame\": \"wide\""),
         {"HomeD.json", "views[0].subviews[0].frame"}},
        {"an unknown class", "CategoryCell.json", replace("\"class\": \"Label\"", "\"class\": \"Lable\""),
         {"CategoryCell.json", ".class", "Lable"}},
        {"malformed JSON", "HomeViewController.json", [](std::string text) { return text.substr(0, text.size() / 2); },
         {"HomeViewController.json", "malformed"}},
        {"a missing file", "PopView.json", [](std::string) { return std::string(); }, {"PopView.json", "no layout file"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir bundle;
        for (const char* folder : {"layouts", "images", "fonts"})
            std::filesystem::copy(testsupport::TestEnvironment::resourceRoot() / folder, bundle.path() / folder,
                                  std::filesystem::copy_options::recursive);
        const auto file = bundle.path() / "layouts" / c.file;
        std::string text;
        {
            std::ifstream in(file);
            text.assign(std::istreambuf_iterator<char>(in), {});
        }
        const std::string damaged = c.damage(text);
        ASSERT_NE(damaged, text);
        if (damaged.empty()) std::filesystem::remove(file);
        else std::ofstream(file, std::ios::trunc) << damaged;

        const auto lines = refusedStart(env.home(), bundle.path(), 1);
        ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
        for (const auto& part : c.named) EXPECT_NE(lines[0].find(part), std::string::npos) << lines[0];
    }
    // The bundle as it is passes the check.
    foundation::resources::setRoot(testsupport::TestEnvironment::resourceRoot());
    EXPECT_NO_THROW(ui::Nib::checkRegistered());
}

// A home the game cannot create or write in ends the run with a line naming the folder and why,
// before the window opens and before the game launches: a game that played on would lose every
// point the player earned.
TEST_F(LayoutCheckTest, AHomeThatCannotBeWrittenEndsTheRunBeforeAnyWindow) {
    AppSettings::registerAppSettings();
    testsupport::TempDir dir;
    std::ofstream(dir.path() / "a-file") << "x";
    std::filesystem::create_directories(dir.path() / "taken");
    std::ofstream(dir.path() / "taken" / "config") << "x";
    struct Case {
        std::filesystem::path home;
        std::filesystem::path named;
    } cases[] = {
        {"/proc/mazzolin-no-such/home", "/proc/mazzolin-no-such/home/data"},
        {dir.path() / "a-file", dir.path() / "a-file" / "data"},
        {dir.path() / "taken", dir.path() / "taken" / "config"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.home.string());
        const auto lines = refusedStart(c.home, testsupport::TestEnvironment::resourceRoot(), 2);
        ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
        EXPECT_NE(lines[0].find(c.named.string() + " ("), std::string::npos) << lines[0];
    }
}

}  // namespace
