#pragma once
// Helpers shared by the net tests: a completion recorder that checks it runs once and on the
// main thread, and pumping the main loop in real time.
#include <functional>

#include "foundation/RunLoop.h"
#include "net/HttpClient.h"

namespace nettest {

inline bool pumpUntil(const std::function<bool()>& done, double seconds = 10) {
    return foundation::RunLoop::main().runUntil(done, seconds);
}

// Lets late, unwanted completions show up.
inline void pumpFor(double seconds) {
    foundation::RunLoop::main().runUntil([] { return false; }, seconds);
}

struct Recorder {
    int calls = 0;
    bool offMainThread = false;
    net::HttpResponse response;

    net::HttpCompletion completion() {
        return [this](const net::HttpResponse& r) {
            ++calls;
            if (!foundation::RunLoop::main().isMainThread()) offMainThread = true;
            response = r;
        };
    }
    bool wait(double seconds = 10) {
        return pumpUntil([this] { return calls > 0; }, seconds);
    }
    std::string body() const { return std::string(response.body.begin(), response.body.end()); }
};

}  // namespace nettest
