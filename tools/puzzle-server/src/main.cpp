// The local puzzle server program: `puzzle-server [--port N] [--data DIR] [--picture-port N]
// [--host ADDR] [--records FILE] [--show-records] [--quiet] [--fault ENDPOINT=KIND[:N]]...`.
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "puzzleserver/PuzzleServer.h"

namespace {

// Written only by onSignal and read by the polling loop in main; a volatile std::sig_atomic_t is
// the type a signal handler may safely set.
volatile std::sig_atomic_t g_stop = 0;

// Only sets the flag; the main loop notices it within one 100 ms pause and stops the server.
void onSignal(int) { g_stop = 1; }

void usage() {
    std::cout << "usage: puzzle-server [options]\n"
                 "  --port N           listen for the game on port N (default 3838)\n"
                 "  --host ADDR        the address to listen on (default 127.0.0.1)\n"
                 "  --data DIR         the sample data folder (default the repository's resources/sample-data)\n"
                 "  --picture-port N   also serve the pictures on port N (default: try 80); 0: a free port\n"
                 "  --no-picture-port  serve the pictures on the main port only\n"
                 "  --records FILE     append received user records to FILE (default puzzle-server-records.log\n"
                 "                     in the system's temporary folder)\n"
                 "  --show-records     print the records kept in that file and exit\n"
                 "  --quiet            do not print each request\n"
                 "  --fault E=K[:N]    make endpoint E misbehave (repeatable). E: categories, page, upload,\n"
                 "                     share, picture, weibo. K: 500, html, empty, 204, number, array,\n"
                 "                     slow:SECONDS, hang, deep:LEVELS, huge:BYTES, gzip:BYTES, truncated,\n"
                 "                     wrongtypes, whole (a page holds the whole category)\n";
}

// Falls back to /tmp when the system cannot report its temporary folder, so there is always a
// record path.
std::filesystem::path defaultRecordLog() {
    std::error_code ec;
    auto dir = std::filesystem::temp_directory_path(ec);
    if (ec) dir = "/tmp";
    return dir / "puzzle-server-records.log";
}

// Always returns 0, even when the file cannot be opened, so an empty record log is not a failure.
int showRecords(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) {
        std::cout << "no records yet (" << file.string() << ")\n";
        return 0;
    }
    // The log holds what clients sent: any field may be missing, of another type or hold
    // terminal escapes.
    auto text = [](const nlohmann::json& object, const char* key) {
        auto it = object.find(key);
        return it != object.end() && it->is_string() ? puzzleserver::printable(it->get<std::string>()) : std::string();
    };
    std::string line;
    while (std::getline(in, line)) {
        // Passing false turns off exceptions: a malformed line yields a discarded value and is
        // skipped instead of ending the listing.
        auto record = nlohmann::json::parse(line, nullptr, false);
        if (record.is_discarded() || !record.is_object()) continue;
        std::cout << text(record, "time") << "  " << text(record, "target") << "\n";
        if (record.contains("parts") && record["parts"].is_array())
            for (const auto& part : record["parts"])
                if (part.is_object()) std::cout << "    " << text(part, "name") << " = " << text(part, "value") << "\n";
    }
    return 0;
}

// On success i is left on the value, so the loop's ++i moves past it. A missing value, trailing
// characters ("80x"), a negative number or anything above 65535 (for example 70000) makes it
// return false.
bool readInt(int argc, char** argv, int& i, int& out) {
    if (i + 1 >= argc) return false;
    char* end = nullptr;
    const long value = std::strtol(argv[++i], &end, 10);
    if (!end || *end || value < 0 || value > 65535) return false;
    out = static_cast<int>(value);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    puzzleserver::PuzzleServer::Options options;
    options.port = 3838;
    options.picturePort = 80;
    options.echoRecords = true;
    options.logRequests = true;
    options.recordLog = defaultRecordLog();
    // The default folder comes from a compile-time definition; --data replaces it.
    std::filesystem::path dataDir = MZ_SAMPLE_DATA_DIR;
    bool explicitPicturePort = false;
    bool show = false;
    std::vector<std::pair<puzzleserver::Endpoint, puzzleserver::Fault>> faults;

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--port") {
            // The comma operator prints the usage and then returns 2, the exit code for a bad
            // command line.
            if (!readInt(argc, argv, i, options.port)) return usage(), 2;
        } else if (arg == "--picture-port") {
            if (!readInt(argc, argv, i, options.picturePort)) return usage(), 2;
            explicitPicturePort = true;
        } else if (arg == "--no-picture-port") {
            // -1 means no separate picture port. Options apply in order, so a later --picture-port
            // overrides this, and the reverse also holds.
            options.picturePort = -1;
        } else if (arg == "--host" && i + 1 < argc) {
            options.host = argv[++i];
        } else if (arg == "--data" && i + 1 < argc) {
            dataDir = argv[++i];
        } else if (arg == "--records" && i + 1 < argc) {
            options.recordLog = argv[++i];
        } else if (arg == "--show-records") {
            show = true;
        } else if (arg == "--fault" && i + 1 < argc) {
            auto fault = puzzleserver::parseFault(argv[++i]);
            if (!fault) {
                // The argument is passed through printable so its control characters cannot act on
                // the terminal.
                std::cerr << "puzzle-server: unknown fault " << puzzleserver::printable(argv[i]) << "\n";
                usage();
                return 2;
            }
            faults.push_back(*fault);
        } else if (arg == "--quiet") {
            options.logRequests = false;
        } else if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        } else {
            std::cerr << "puzzle-server: unknown option " << arg << "\n";
            usage();
            return 2;
        }
    }
    // Checked only after every option is read, so a --records given later still picks the file. No
    // data folder is needed to list records.
    if (show) return showRecords(options.recordLog);

    std::string error;
    auto data = puzzleserver::PuzzleData::loadFolder(dataDir, &error);
    if (!data) {
        std::cerr << "puzzle-server: " << error << "\n";
        return 1;
    }
    const std::size_t categories = data->categories.size();
    const std::size_t puzzles = data->puzzleCount();
    puzzleserver::PuzzleServer server(std::move(*data), options);
    for (const auto& [endpoint, fault] : faults) server.setFault(endpoint, fault);
    if (!server.start(&error)) {
        std::cerr << "puzzle-server: " << error << "\n";
        return 1;
    }
    std::cout << "puzzle-server: " << categories << " categories, " << puzzles << " puzzles from " << dataDir.string()
              << "\n  puzzles:  " << server.puzzleBase() << "\n  share:    " << server.shareBase()
              << "\n  pictures: " << server.pictureHost() << "/images/...\n  records:  " << options.recordLog.string()
              << std::endl;
    // Asked for a picture port but has none: the bind failed. When the port was not given
    // explicitly it was the default 80, hence the hint about privileges.
    if (options.picturePort >= 0 && server.picturePort() < 0)
        std::cout << "puzzle-server: cannot listen on port " << options.picturePort
                  << (explicitPicturePort ? "" : " (it needs privileges)") << "; pictures are served on port "
                  << server.port() << ": run the game with MAZZOLIN_PICTURE_HOST=" << server.pictureHost() << std::endl;

    // The handlers are installed only after startup succeeds; a signal that arrives earlier gets
    // its default action and ends the process.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    while (!g_stop) {
        struct timespec pause = {0, 100 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    server.stop();
    return 0;
}
