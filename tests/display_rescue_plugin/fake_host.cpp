/*
 * Points file descriptor 2 at a temporary file for the object's lifetime, and reads that file back
 * on request.
 */
#include "fake_host.h"

#include <fcntl.h>

#include <fstream>
#include <random>
#include <sstream>

#ifdef _WIN32
#include <io.h>
#define dup _dup
#define dup2 _dup2
#define close _close
#else
#include <unistd.h>
#endif

namespace display_rescue::testing {

StderrCapture::StderrCapture() {
    std::random_device rd;
    _file =
        std::filesystem::temp_directory_path() / ("display_rescue_stderr_" + std::to_string(rd()) + ".txt");
    // Text buffered earlier must reach the old target before the switch.
    std::fflush(stderr);
    _saved = dup(2);
    FILE* f = std::fopen(_file.string().c_str(), "wb");
    dup2(fileno(f), 2);
    // Descriptor 2 is now its own duplicate, so closing f leaves the file open.
    std::fclose(f);
}

StderrCapture::~StderrCapture() {
    std::fflush(stderr);
    dup2(_saved, 2);
    close(_saved);
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing in the destructor.
    std::filesystem::remove(_file, ec);
}

std::string StderrCapture::text() {
    std::fflush(stderr);
    std::ifstream in(_file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace display_rescue::testing
