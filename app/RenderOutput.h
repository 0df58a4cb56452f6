// SPDX-License-Identifier: MIT
#pragma once
// RenderOutput: the file a render goes to, and the only place that touches its
// path. What the path already is decides what happens: nothing there, a new file
// appears; a regular file is replaced as a whole and keeps its permissions and
// owner; a symlink is followed and its target written; anything else (a folder,
// a device, a FIFO, a socket) is refused. The data is written to a file that has
// no name until it is complete (an unnamed temporary file, linked into place at
// the end), so an interrupted render leaves nothing behind; where the file system
// has no unnamed files, a hidden temporary file is used and removed on every
// signal that can be caught. Data and folder are flushed to disk before
// commit() reports success. Messages name the output as given, never a
// temporary file. One per process at a time (the signal clean-up is global).
#include <memory>
#include <string>

namespace app {

class RenderOutput {
public:
    // Unnamed: an unnamed temporary file where the file system has them, a named
    // one otherwise. Named: always a named one (how a test reaches that path).
    enum class Temporary { Unnamed, Named };

    // Checks the path and opens the file to write; nothing, and *error holds
    // one line naming the output, when it cannot be written.
    static std::unique_ptr<RenderOutput> open(const std::string& path, std::string* error,
                                              Temporary temporary = Temporary::Unnamed);
    ~RenderOutput(); // an output not committed leaves nothing behind
    RenderOutput(const RenderOutput&) = delete;
    RenderOutput& operator=(const RenderOutput&) = delete;

    // The descriptor to write the data to.
    int fd() const { return fd_; }
    // Flushes the data, gives the file its name (replacing what was there), and
    // flushes the folder; false, and *error naming the output, on failure.
    bool commit(std::string* error);

    const std::string& path() const { return path_; }
    // The file really written: the path with symlinks followed.
    const std::string& target() const { return target_; }
    // Whether the data goes to a named temporary file (no unnamed files here).
    bool usesNamedTemporary() const { return !tempPath_.empty(); }

private:
    RenderOutput() = default;
    bool openTemporary(Temporary temporary, std::string* error);
    std::string describe(const std::string& what, int err) const;

    std::string path_;     // as the user gave it
    std::string target_;   // after following symlinks
    std::string folder_;   // the target's folder
    std::string tempPath_; // the named temporary file, when one is used
    int fd_ = -1;
    int folderFd_ = -1;
    bool existed_ = false;
    unsigned mode_ = 0;
    unsigned uid_ = 0, gid_ = 0;
    bool committed_ = false;
};

} // namespace app
