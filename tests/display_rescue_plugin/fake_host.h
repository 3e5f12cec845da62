#pragma once

// A host for the plug-in without a window system: records timers and posted messages.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host_api/plugin_registrar.h"

namespace display_rescue::testing {

struct PostedMessage {
    VantrelWindowHandle window;
    std::uint32_t message;
    std::uintptr_t wparam;
    std::intptr_t lparam;
    bool operator==(const PostedMessage&) const = default;
};

class FakeBackend : public vantrel::host::WindowBackend {
public:
    bool setTimer(VantrelWindowHandle window, std::uintptr_t id, std::uint32_t periodMs) override {
        timers[{window, id}] = periodMs;
        ++timersSet;
        return true;
    }
    void killTimer(VantrelWindowHandle window, std::uintptr_t id) override { timers.erase({window, id}); }
    bool postMessage(VantrelWindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                     std::intptr_t lparam) override {
        posted.push_back({window, message, wparam, lparam});
        return true;
    }

    std::map<std::pair<VantrelWindowHandle, std::uintptr_t>, std::uint32_t> timers;  // running ones
    int timersSet = 0;
    std::vector<PostedMessage> posted;
};

// Everything written to standard error (file descriptor 2) while it lives, also from a loaded library.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    std::string text();  // what was written so far

private:
    std::filesystem::path _file;
    int _saved = -1;
};

}  // namespace display_rescue::testing
