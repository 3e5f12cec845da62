#pragma once

#include <string>
#include <vector>

// What a long, heavy piece of work (a benchmark run) leaves in the process once it is over, given back
// to the system: memory the C library keeps for reuse after the work's threads freed it, and the pages of
// the files the work brought in that nothing reads any more (the graphics driver the GPU scene loads,
// which stays loaded for the process's life). Both block for a few milliseconds: call them on a worker.
namespace vantrel::platform {

class MemoryFootprint {
public:
    // Notes which files are mapped now (Linux); nothing elsewhere.
    static MemoryFootprint now();

    // Gives back the C library's free memory (glibc: malloc_trim; Windows: every heap of the process
    // compacted), and on Linux drops from the process the pages of files mapped since now() was taken,
    // where they are the files' own (read-only private mappings holding no copies): they are read back
    // from the file, or the system's cache of it, should anything use them again. What the process had
    // mapped before is left alone, so its own code stays resident, except the files an earlier give-back
    // dropped: an earlier run brought those in, and this one used them again.
    void giveBackSince() const;

    // The files noted (sorted), for tests.
    const std::vector<std::string>& mappedFiles() const { return _mappedFiles; }

private:
    std::vector<std::string> _mappedFiles;
    bool _noted = false;  // the list was read
};

}  // namespace vantrel::platform
