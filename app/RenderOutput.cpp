// SPDX-License-Identifier: MIT
#include "app/RenderOutput.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace app {

namespace {

// ---- the named temporary file's removal on signals ---------------------------
// The handler may only touch what it can touch safely at any moment: a fixed
// buffer and a flag.
char gTempPath[PATH_MAX];
// The handler reads this flag. armCleanup sets it only after gTempPath is fully written, so a
// signal never unlinks a half-copied path.
volatile sig_atomic_t gTempArmed = 0;
// Signals whose default action ends the process. For each one, the temporary is removed first and
// the process then still dies of that same signal.
constexpr std::array kCleanupSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM,
                                     SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF};
// The handlers replaced by armCleanup, in the same order as kCleanupSignals, so that disarmCleanup
// can put each one back.
struct sigaction gPrevious[kCleanupSignals.size()];

// Unlinks the temporary if armed, then restores the default action and raises the signal again.
// The process ends as that signal would have ended it.
void removeTempAndDie(int sig)
{
    if (gTempArmed)
        ::unlink(gTempPath);
    gTempArmed = 0;
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// A path longer than PATH_MAX - 1 is cut short by snprintf. sa_flags stays zero, and the same
// handler is installed for every signal in the list.
void armCleanup(const std::string& path)
{
    std::snprintf(gTempPath, sizeof gTempPath, "%s", path.c_str());
    gTempArmed = 1;
    struct sigaction sa {};
    sa.sa_handler = removeTempAndDie;
    sigemptyset(&sa.sa_mask);
    for (size_t i = 0; i < kCleanupSignals.size(); ++i)
        ::sigaction(kCleanupSignals[i], &sa, &gPrevious[i]);
}

// The flag is cleared before the old handlers return, so a signal arriving during the loop does
// not unlink anything.
void disarmCleanup()
{
    gTempArmed = 0;
    for (size_t i = 0; i < kCleanupSignals.size(); ++i)
        ::sigaction(kCleanupSignals[i], &gPrevious[i], nullptr);
}

// Every signal that can be held off is, while a name is given and taken away:
// an interruption there must not leave the temporary name behind.
class SignalsHeld {
public:
    // SIGKILL and SIGSTOP cannot be blocked. Other signals stay pending and are delivered when the
    // destructor restores the old mask.
    SignalsHeld()
    {
        sigset_t all;
        sigfillset(&all);
        ::sigprocmask(SIG_BLOCK, &all, &previous_);
    }
    ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }

private:
    sigset_t previous_;
};

// ---- paths -------------------------------------------------------------------

std::string folderOf(const std::string& path)
{
    // "out.wav" gives ".", "/out.wav" gives "/" and "a/b/out.wav" gives "a/b". "dir/" gives "dir",
    // and nameOf then gives "", which open refuses.
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Gives the end of the refusal message for a path that lstat found to be something other than a
// regular file.
const char* kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device, not a file";
    if (S_ISFIFO(mode))
        return "a FIFO, not a file";
    if (S_ISSOCK(mode))
        return "a socket, not a file";
    return "not a regular file";
}

// A short hidden name: the output's own name may already be as long as a name can be.
std::string temporaryName()
{
    // The name is 17 fixed characters plus 8, each taken as a random byte % 36. If getrandom gives
    // fewer bytes than asked for, std::rand fills all of them instead.
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[8] = {};
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
        for (auto& r : random)
            r = static_cast<unsigned char>(std::rand());
    std::string name = ".noisebed-render-";
    for (unsigned char r : random)
        name += letters[r % (sizeof letters - 1)];
    return name;
}

} // namespace

// Error text always names path_, the output as the user gave it, whatever file the failing call
// touched.
std::string RenderOutput::describe(const std::string& what, int err) const
{
    return what + " " + path_ + ": " + std::strerror(err);
}

// Resolves the path, checks the final target and its folder, keeps a descriptor on the folder,
// then opens the temporary. On any refusal it returns nullptr, with *error set when error is
// given.
std::unique_ptr<RenderOutput> RenderOutput::open(const std::string& path, std::string* error, Temporary temporary)
{
    std::unique_ptr<RenderOutput> out(new RenderOutput);
    out->path_ = path;
    auto refuse = [&](std::string message) {
        if (error)
            *error = std::move(message);
        return nullptr;
    };

    // Follow symlinks one hop at a time: a dangling one is followed too, and its
    // target made, as any program writing through it would.
    std::string current = path;
    // A target that is not there (ENOENT) ends the loop with existed_ still false, so a new file
    // is made. A relative link is joined to its own folder: the link a/out.wav pointing to
    // ../b.wav becomes a/../b.wav. After 40 hops the path is refused with ELOOP.
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0) {
            if (errno == ENOENT)
                break;
            return refuse(out->describe("cannot write", errno));
        }
        if (S_ISLNK(st.st_mode)) {
            if (hops >= 40)
                return refuse(out->describe("cannot write", ELOOP));
            std::string link(PATH_MAX, '\0');
            const ssize_t n = ::readlink(current.c_str(), link.data(), link.size());
            if (n < 0)
                return refuse(out->describe("cannot write", errno));
            link.resize(static_cast<size_t>(n));
            current = link.front() == '/' ? link : folderOf(current) + "/" + link;
            continue;
        }
        // For a path reached through links, the message reads like "out.wav leads to /x/y.wav,
        // which is a folder".
        const std::string via = current == path ? std::string() : " leads to " + current + ", which";
        if (!S_ISREG(st.st_mode))
            return refuse(path + via + " is " + kindOf(st.st_mode));
        // AT_EACCESS checks the effective IDs. Only EACCES becomes the "read-only" message; any
        // other errno is reported as it is.
        if (::faccessat(AT_FDCWD, current.c_str(), W_OK, AT_EACCESS) != 0)
            return refuse(errno == EACCES ? path + via + " is read-only" : out->describe("cannot write", errno));
        // Kept so that openTemporary can give the replacement file the old file's permission bits,
        // owner and group.
        out->existed_ = true;
        out->mode_ = st.st_mode & 07777;
        out->uid_ = st.st_uid;
        out->gid_ = st.st_gid;
        break;
    }
    const std::string name = nameOf(current);
    // An empty name comes from a path ending in a slash.
    if (name.empty() || name == "." || name == "..")
        return refuse(path + " names a folder, not a file");
    out->target_ = current;
    out->folder_ = folderOf(current);

    struct stat folder {};
    if (::stat(out->folder_.c_str(), &folder) != 0) {
        if (errno == ENOENT)
            return refuse("cannot write " + path + ": the folder " + out->folder_ + " does not exist");
        return refuse(out->describe("cannot write", errno));
    }
    if (!S_ISDIR(folder.st_mode))
        return refuse("cannot write " + path + ": " + out->folder_ + " is not a folder");
    // The later openat, renameat, linkat and unlinkat calls all work relative to this descriptor,
    // not to the folder_ string.
    out->folderFd_ = ::open(out->folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (out->folderFd_ < 0)
        return refuse(out->describe("cannot write", errno));
    if (!out->openTemporary(temporary, error))
        return nullptr;
    return out;
}

bool RenderOutput::openTemporary(Temporary temporary, std::string* error)
{
    auto failWith = [&](int err) {
        if (error)
            *error = describe("cannot write", err);
        return false;
    };
    if (temporary == Temporary::Unnamed) {
        // Makes a file with no name in the folder. The three errnos listed mean the file system
        // has no such files, so the code falls back to a named file; any other error fails.
        fd_ = ::openat(folderFd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return failWith(errno);
    }
    if (fd_ < 0) {
        // No unnamed files on this file system: a hidden one, removed on any exit we see.
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            // Up to 100 names are tried with O_EXCL: a clash (EEXIST) tries another name, and any
            // other error stops. Cleanup is armed as soon as a file exists.
            const std::string name = temporaryName();
            fd_ = ::openat(folderFd_, name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
            if (fd_ >= 0) {
                tempPath_ = folder_ + "/" + name;
                armCleanup(tempPath_);
            } else if (errno != EEXIST) {
                return failWith(errno);
            }
        }
        if (fd_ < 0)
            return failWith(EEXIST);
    }
    // If fchown fails with EPERM, as it can for a user who may not give files away, the file stays
    // owned by the writer, and the mode is still copied.
    if (existed_) {
        // The file replaced keeps its owner and its permissions (the owner
        // first: a change of owner clears the set-id bits).
        if (::fchown(fd_, uid_, gid_) != 0 && errno != EPERM)
            return failWith(errno);
        if (::fchmod(fd_, mode_) != 0)
            return failWith(errno);
    }
    return true;
}

// The data is flushed before the file gets its name, so the name never shows data that is not yet
// on disk. A second call, or a call with no file open, fails with EBADF.
bool RenderOutput::commit(std::string* error)
{
    auto failWith = [&](int err) {
        if (error)
            *error = describe("cannot write", err);
        return false;
    };
    if (committed_ || fd_ < 0)
        return failWith(EBADF);
    if (::fsync(fd_) != 0)
        return failWith(errno);
    const std::string name = nameOf(target_);
    {
        // Signals are held from the naming until cleanup is disarmed, so an interruption cannot
        // leave a temporary or passing name behind.
        SignalsHeld held;
        if (!tempPath_.empty()) {
            // Renaming within one folder puts the finished file under the output's name in one
            // step, replacing any file there.
            if (::renameat(folderFd_, nameOf(tempPath_).c_str(), folderFd_, name.c_str()) != 0)
                return failWith(errno);
            tempPath_.clear();
            disarmCleanup();
        } else {
            // Unnamed: link it under its name, or under a passing name renamed
            // over the file it replaces (a link cannot replace).
            const std::string self = "/proc/self/fd/" + std::to_string(fd_);
            // Links the open unnamed file through its /proc entry. If that entry is missing
            // (ENOENT), it links through the descriptor itself with AT_EMPTY_PATH.
            auto linkAs = [&](const std::string& as) {
                if (::linkat(AT_FDCWD, self.c_str(), folderFd_, as.c_str(), AT_SYMLINK_FOLLOW) == 0)
                    return 0;
                if (errno != ENOENT)
                    return errno;
                // No /proc: the same through the descriptor itself.
                return ::linkat(fd_, "", folderFd_, as.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
            };
            // A link cannot overwrite a file, so an existing target goes straight to a passing
            // name that is then renamed over it. If a new target appears in the meantime, linkAs
            // gives EEXIST and takes the same route.
            int err = existed_ ? EEXIST : linkAs(name);
            if (err == EEXIST) {
                std::string passing;
                for (int attempt = 0; attempt < 100; ++attempt) {
                    passing = temporaryName();
                    err = linkAs(passing);
                    if (err != EEXIST)
                        break;
                }
                if (err != 0)
                    return failWith(err);
                // If the rename fails, the passing name is removed again so that nothing is left
                // behind.
                if (::renameat(folderFd_, passing.c_str(), folderFd_, name.c_str()) != 0) {
                    err = errno;
                    ::unlinkat(folderFd_, passing.c_str(), 0);
                    return failWith(err);
                }
            } else if (err != 0) {
                return failWith(err);
            }
        }
    }
    // Set before the folder is flushed: the file already has its name, so a failed fsync reports
    // an error but the file stays.
    committed_ = true;
    if (::fsync(folderFd_) != 0)
        return failWith(errno);
    return true;
}

// An unnamed temporary disappears when its descriptor is closed. A named one not yet committed is
// unlinked here; after commit, tempPath_ is empty and nothing is removed.
RenderOutput::~RenderOutput()
{
    if (!tempPath_.empty()) {
        ::unlink(tempPath_.c_str());
        disarmCleanup();
    }
    if (fd_ >= 0)
        ::close(fd_);
    if (folderFd_ >= 0)
        ::close(folderFd_);
}

} // namespace app
