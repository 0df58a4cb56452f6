// SPDX-License-Identifier: MIT
#include "app/RememberedChoices.h"

#include "platform/Log.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// 24 hours, the longest sleep timer the file may hold.
constexpr long long kMaxTimerSeconds = 24 * 3600;
// Ten minutes, the longest fade the file may hold.
constexpr long long kMaxFadeSeconds = 600;
constexpr std::uintmax_t kMaxFileSize = 4096; // three short lines; anything bigger is not ours

// The whole text must be digits that fit a long long, so "60s", " 60", "+60" and "-1" are all
// refused. A value above max is refused too, so 86401 fails for the timer.
std::optional<long long> wholeNumber(std::string_view text, long long max)
{
    long long v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < 0 || v > max)
        return std::nullopt;
    return v;
}

// Accepts decimal or exponent forms from -1 to 1 with nothing after them. The isfinite check
// matters because from_chars reads "nan", and NaN fails both range comparisons, so it would
// otherwise pass.
std::optional<float> balanceValue(std::string_view text)
{
    float v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v) || v < -1.0f || v > 1.0f)
        return std::nullopt;
    return v;
}

// The whole file parsed, or nothing at the first line that is not ours.
std::optional<RememberedChoices> parse(const std::string& content)
{
    RememberedChoices c;
    std::istringstream in(content);
    std::string line;
    // Keys may come in any order: a missing one keeps its default and a repeated one takes its
    // last value. A line ending in "\r" leaves that character in the value, which the number
    // readers refuse, so the whole file falls back.
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        // Only the first "=" splits; any later one stays in the value and fails its reader.
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            return std::nullopt;
        const std::string_view key(line.data(), eq);
        const std::string_view value(line.data() + eq + 1, line.size() - eq - 1);
        if (key == "balance") {
            auto v = balanceValue(value);
            if (!v)
                return std::nullopt;
            c.balance = *v;
        } else if (key == "sleep-timer-seconds") {
            auto v = wholeNumber(value, kMaxTimerSeconds);
            if (!v)
                return std::nullopt;
            c.sleepTimer = std::chrono::seconds(*v);
        } else if (key == "fade-seconds") {
            auto v = wholeNumber(value, kMaxFadeSeconds);
            if (!v)
                return std::nullopt;
            c.fade = std::chrono::seconds(*v);
        } else {
            return std::nullopt;
        }
    }
    return c;
}

// A null or relative folder is not used, so a relative HOME falls through to the empty path.
bool absolute(const char* dir)
{
    return dir && dir[0] == '/';
}

} // namespace

std::string RememberedChoices::defaultPath()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (absolute(config))
        return (fs::path(config) / "noisebed" / "noisebed.conf").string();
    const char* home = std::getenv("HOME");
    if (absolute(home))
        return (fs::path(home) / ".config" / "noisebed" / "noisebed.conf").string();
    // An empty path makes load use the defaults and save refuse.
    return {};
}

RememberedChoices RememberedChoices::load(const std::string& path)
{
    std::error_code ec;
    if (path.empty()) {
        HXLog("no folder for remembered choices (neither XDG_CONFIG_HOME nor HOME is set); using the defaults");
        return {};
    }
    // An error while checking also lands here, as if there were no file.
    if (!fs::exists(path, ec)) {
        HXLog("no remembered choices in %s yet; using the defaults", path);
        return {};
    }
    const auto size = fs::file_size(path, ec);
    // file_size fails on a folder, and the size cap keeps a large file from being read at all.
    if (ec || !fs::is_regular_file(path, ec) || size > kMaxFileSize) {
        HXLog("%s is not a file of remembered choices; using the defaults", path);
        return {};
    }
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    if (!file) {
        HXLog("cannot read %s (%s); using the defaults", path, std::strerror(errno));
        return {};
    }
    std::optional<RememberedChoices> choices = parse(content.str());
    if (!choices) {
        HXLog("%s is damaged; using the defaults", path);
        return {};
    }
    return *choices;
}

bool RememberedChoices::save(const std::string& path) const
{
    if (path.empty())
        return false;
    std::error_code ec;
    fs::path target(path);
    // A file linked in from elsewhere (a dotfiles folder) is written where it lives.
    if (fs::is_symlink(target, ec)) {
        // When the link cannot be resolved, the link's own path is kept, and the rename then
        // replaces the link with a file.
        fs::path resolved = fs::weakly_canonical(target, ec);
        if (!ec)
            target = resolved;
    }
    // Errors are left to mkstemp below, which fails and logs when the folder could not be made.
    fs::create_directories(target.parent_path(), ec);

    char balanceText[32];
    // The shortest form that reads back as the same float, so load gives back exactly the saved
    // balance; the last byte is kept for the terminator.
    auto res = std::to_chars(balanceText, balanceText + sizeof balanceText - 1, balance);
    *res.ptr = '\0';
    std::string content = "# noisebed: the choices of the last run\n";
    content += "balance=" + std::string(balanceText) + "\n";
    content += "sleep-timer-seconds=" + std::to_string(sleepTimer.count()) + "\n";
    content += "fade-seconds=" + std::to_string(fade.count()) + "\n";

    // The file keeps the mode it was given (a user who made it private keeps it
    // private); a new one is readable by all, as a settings file usually is.
    mode_t mode = 0644;
    struct stat old {};
    // stat follows links, and only a regular file's permission bits (setuid and sticky included)
    // are carried over.
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        mode = old.st_mode & 07777;

    // The temporary file sits in the target's folder, so the rename stays on one file system and
    // replaces the file in one step. mkstemp fills in the Xs and creates the file readable only by
    // its owner.
    std::string temp = (target.parent_path() / ".noisebed.conf.XXXXXX").string();
    int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        HXLog("cannot save the choices in %s (%s)", path, std::strerror(errno));
        return false;
    }
    int err = 0;
    // Loops over short writes and retries an interrupted one; a write of zero bytes counts as EIO
    // so the loop cannot spin.
    for (size_t done = 0; done < content.size();) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            err = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // The mode is set before the rename, so the file never appears under its name with mkstemp's
    // own mode.
    if (!err && ::fchmod(fd, mode) != 0)
        err = errno;
    // Forced to disk before the rename, so the name never points at data not yet written.
    if (!err && ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && !err)
        err = errno;
    // Each step runs only if all before it succeeded. close always runs, and its error counts only
    // when none came first.
    if (!err && ::rename(temp.c_str(), target.c_str()) != 0)
        err = errno;
    // On any failure the temporary file is removed and the old file stays as it was.
    if (err) {
        HXLog("cannot save the choices in %s (%s)", path, std::strerror(err));
        ::unlink(temp.c_str());
        return false;
    }
    // Syncing the folder makes the rename itself durable; a failure here is not reported, since
    // the new file is already in place.
    const int dir = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}
