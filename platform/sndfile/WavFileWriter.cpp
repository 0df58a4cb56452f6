// SPDX-License-Identifier: MIT
#include "platform/sndfile/WavFileWriter.h"

#include "platform/FileName.h"

#include <sndfile.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::sndfile {

namespace {

std::string folderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool fail(platform::Error* error, const std::string& text)
{
    if (error)
        error->localizedDescription = text;
    return false;
}

} // namespace

std::unique_ptr<platform::AudioFileWriter> WavFileWriterFactory::createWriter(const std::string& path, int sampleRate,
                                                                              int channels, platform::WriteMode mode,
                                                                              platform::Error* error)
{
    const std::string name = platform::baseName(path);
    std::unique_ptr<WavFileWriter> writer(new WavFileWriter);
    writer->path_ = path;
    writer->channels_ = channels;
    writer->mode_ = mode;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        fail(error, "\"" + name + "\" exists already");
        return nullptr;
    }
    SF_INFO info {};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE;
    if (mode == platform::WriteMode::InPlace) {
        // O_EXCL: a take never replaces a file, not even one made a moment ago.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            fail(error, "\"" + name + "\" cannot be made (" + std::strerror(errno) + ")");
            return nullptr;
        }
        writer->file_ = sf_open_fd(fd, SFM_RDWR, &info, SF_TRUE);
        if (!writer->file_) {
            const std::string why = sf_strerror(nullptr);
            ::unlink(path.c_str());
            fail(error, "\"" + name + "\" cannot be written (" + why + ")");
            return nullptr;
        }
        // The header follows every write, so the take is whole at any moment.
        sf_command(writer->file_, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
        return writer;
    }
    int fd = ::open(folderOf(path).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
    if (fd >= 0) {
        writer->fd_ = ::dup(fd);
    } else {
        std::string temp = folderOf(path) + "/." + name + ".XXXXXX";
        fd = ::mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0) {
            fail(error, "\"" + name + "\" cannot be made in its folder (" + std::strerror(errno) + ")");
            return nullptr;
        }
        ::fchmod(fd, 0644);
        writer->tempPath_ = temp;
    }
    writer->file_ = sf_open_fd(fd, SFM_RDWR, &info, SF_TRUE);
    if (!writer->file_) {
        const std::string why = sf_strerror(nullptr);
        fail(error, "\"" + name + "\" cannot be written (" + why + ")");
        return nullptr; // the destructor removes what was made
    }
    return writer;
}

WavFileWriter::~WavFileWriter()
{
    if (mode_ == platform::WriteMode::WholeOnly)
        discard();
    else if (file_)
        sf_close(file_);
}

bool WavFileWriter::write(const int16_t* frames, size_t count, platform::Error* error)
{
    if (!file_ || failed_)
        return fail(error, "\"" + platform::baseName(path_) + "\" cannot be written any more");
    const sf_count_t written = sf_writef_short(file_, frames, sf_count_t(count));
    if (written > 0)
        frames_ += written;
    if (written == sf_count_t(count))
        return true;
    failed_ = true;
    return fail(error, "\"" + platform::baseName(path_) + "\" could not be written (" + sf_strerror(file_) + ")");
}

bool WavFileWriter::close(platform::Error* error)
{
    if (!file_)
        return fail(error, "\"" + platform::baseName(path_) + "\" is not open");
    const std::string name = platform::baseName(path_);
    if (mode_ == platform::WriteMode::InPlace) {
        sf_close(file_);
        file_ = nullptr;
        return true;
    }
    // Whole only: the data and its folder reach the disk before the name appears.
    sf_command(file_, SFC_UPDATE_HEADER_NOW, nullptr, 0);
    sf_write_sync(file_);
    const int sfErr = sf_error(file_);
    if (sfErr != SF_ERR_NO_ERROR || failed_) {
        discard();
        return fail(error, "\"" + name + "\" could not be written");
    }
    bool ok = false;
    if (fd_ >= 0) {
        const std::string proc = "/proc/self/fd/" + std::to_string(fd_);
        ok = ::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, path_.c_str(), AT_SYMLINK_FOLLOW) == 0;
    } else {
        // Never over an existing file: link, then drop the temporary name.
        ok = ::link(tempPath_.c_str(), path_.c_str()) == 0;
    }
    const int linkErrno = errno;
    if (ok) {
        const int dir = ::open(folderOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
    discard(); // closes the unnamed file, or removes the temporary name
    if (!ok)
        return fail(error, "\"" + name + "\" cannot be put in place (" + std::strerror(linkErrno) + ")");
    return true;
}

void WavFileWriter::discard()
{
    if (file_)
        sf_close(file_);
    file_ = nullptr;
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!tempPath_.empty())
        ::unlink(tempPath_.c_str());
    tempPath_.clear();
    if (mode_ == platform::WriteMode::InPlace && !path_.empty())
        ::unlink(path_.c_str());
    if (mode_ == platform::WriteMode::InPlace)
        path_.clear();
}

} // namespace platform::sndfile
