#pragma once
// The local puzzle server for tests: started in-process on a free port with small data of its
// own (or the sample data), and pictures made on the spot. Faults and what the server received
// are reached through server().
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/Value.h"
#include "puzzleserver/PuzzleServer.h"

namespace testsupport {

// Pictures of one colour (RGBA, straight alpha).
std::string makePng(int width, int height, std::uint32_t rgba, bool interlaced = false);
std::string makeJpeg(int width, int height, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
foundation::Bytes toBytes(const std::string& text);

// Three categories: 1 with 130 puzzles (ids 1001-1130), 2 with 5 (2001-2005), 3 with none.
// Puzzle 1001 has a PNG picture, 1002 a JPEG one; every category has a logo.
puzzleserver::PuzzleData smallPuzzleData();
// resources/sample-data; nothing while it is missing or does not load.
std::optional<puzzleserver::PuzzleData> samplePuzzleData();

class PuzzleServerFixture {
public:
    explicit PuzzleServerFixture(puzzleserver::PuzzleData data = smallPuzzleData(),
                                 puzzleserver::PuzzleServer::Options options = {});
    ~PuzzleServerFixture();
    PuzzleServerFixture(const PuzzleServerFixture&) = delete;
    PuzzleServerFixture& operator=(const PuzzleServerFixture&) = delete;

    puzzleserver::PuzzleServer& server() { return m_server; }
    // The server's origin followed by the path ("/v1/quorbel/category/list").
    std::string url(const std::string& path) const { return m_server.origin() + path; }
    // Overrides the game's three addresses (puzzleBase, shareBase, pictureHost) with this
    // server's. The overrides go with the test environment.
    void pointGameHere();

private:
    puzzleserver::PuzzleServer m_server;
};

}  // namespace testsupport
