// SPDX-License-Identifier: MIT
#include "platform/sndfile/WavFileWriter.h"

#include "platform/FileName.h"

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::sndfile {

namespace {

// Runs of silence shorter than this are written: a hole costs a block anyway.
constexpr size_t kSmallestHole = 64 * 1024;
// Written data is handed to the disk every this many bytes (see writeBytes()).
constexpr uint64_t kWritebackBytes = 8u << 20;
// Size of the chunk that holds the 64-bit sizes of an RF64 file (and is JUNK until then).
constexpr uint32_t kDs64Bytes = 28;

bool allZero(const void* data, size_t bytes)
{
    const auto* p = static_cast<const unsigned char*>(data);
    size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        uint64_t word;
        std::memcpy(&word, p + i, 8);
        if (word != 0)
            return false;
    }
    for (; i < bytes; ++i)
        if (p[i] != 0)
            return false;
    return true;
}

struct Bytes {
    std::vector<unsigned char> v;
    void tag(const char* four) { v.insert(v.end(), four, four + 4); }
    void u16(uint32_t x)
    {
        for (int i = 0; i < 2; ++i)
            v.push_back(static_cast<unsigned char>(x >> (8 * i)));
    }
    void u32(uint64_t x)
    {
        for (int i = 0; i < 4; ++i)
            v.push_back(static_cast<unsigned char>(x >> (8 * i)));
    }
    void u64(uint64_t x)
    {
        u32(x & 0xFFFFFFFFu);
        u32(x >> 32);
    }
};

std::string folderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool syncFolder(const std::string& path)
{
    const int dir = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return false;
    const bool ok = ::fsync(dir) == 0;
    ::close(dir);
    return ok;
}

void setError(platform::Error* error, std::string text)
{
    if (error)
        error->localizedDescription = std::move(text);
}

} // namespace

WavFileWriter::WavFileWriter(int fd, int rate, Sample sample)
    : WavFileWriter(fd, Format {rate, 1, sample})
{
}

WavFileWriter::WavFileWriter(int fd, Format format)
    : fd_(fd)
    , format_(format)
    , lastSync_(std::chrono::steady_clock::now())
    , end_(headerBytes(format.sample))
    , onDisk_(0)
{
}

// Enough for every take of one second, and an end to the search in a folder that refuses them all.
constexpr int kMostNames = 10000;

std::string WavFileWriter::nthName(const std::string& path, int k)
{
    if (k <= 1)
        return path;
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.rfind('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    const std::string stem = hasExtension ? path.substr(0, dot) : path;
    const std::string extension = hasExtension ? path.substr(dot) : std::string();
    return stem + "_" + std::to_string(k) + extension;
}

bool WavFileWriter::sameFile(const std::string& path, FileId id)
{
    struct stat st {};
    return !path.empty() && id.ino != 0 && ::lstat(path.c_str(), &st) == 0 && st.st_dev == id.dev
           && st.st_ino == id.ino;
}

bool WavFileWriter::pathLeadsHere() const
{
    return made_ && sameFile(path_, id_);
}

bool WavFileWriter::stillInPlace() const
{
    if (fd_ < 0 || mode_ != platform::WriteMode::InPlace || !made_)
        return true; // nothing of ours lies under a name yet
    struct stat own {};
    if (::fstat(fd_, &own) != 0 || own.st_nlink == 0)
        return false;
    return pathLeadsHere();
}

std::unique_ptr<WavFileWriter> WavFileWriter::create(const std::string& path, Format format, platform::WriteMode mode,
                                                     platform::Error* error, platform::NameTaken taken)
{
    const std::string name = platform::baseName(path);
    std::unique_ptr<WavFileWriter> w(new WavFileWriter);
    w->path_ = path;
    w->asked_ = path;
    w->taken_ = taken;
    w->mode_ = mode;
    w->format_ = format;
    w->end_ = headerBytes(format.sample);
    w->ownsFd_ = true;
    if (format.rate <= 0 || format.channels <= 0 || format.channels > 16) {
        setError(error, "\"" + name + "\" cannot be made (no such sound format)");
        return nullptr;
    }
    if (mode == platform::WriteMode::InPlace) {
        // O_EXCL: never over a file, not even one made a moment ago, and never
        // through a symlink (O_EXCL refuses one, dangling or not).
        for (int k = 1; k <= kMostNames; ++k) {
            w->path_ = nthName(path, k);
            w->fd_ = ::open(w->path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (w->fd_ >= 0 || errno != EEXIST || taken == platform::NameTaken::Fail)
                break;
        }
        if (w->fd_ < 0) {
            setError(error, "\"" + name + "\" cannot be made (" + std::strerror(errno) + ")");
            w->path_ = path;
            return nullptr;
        }
        struct stat st {};
        if (::fstat(w->fd_, &st) == 0) {
            w->made_ = true;
            w->id_ = FileId {st.st_dev, st.st_ino};
        }
        // Valid from the start: an empty take is a WAV file of no frames.
        w->headerEveryWrite_ = true;
        w->syncEvery_ = kTakeSyncInterval;
        w->lastSync_ = std::chrono::steady_clock::now();
        if (!w->writeHeader()) {
            setError(error, "\"" + name + "\" cannot be written (" + std::strerror(w->errno_) + ")");
            w->discard();
            return nullptr;
        }
        return w;
    }
    // Whole only. The name must be free now, though only close() takes it
    // (and, taken meanwhile, the next free one then).
    struct stat st {};
    while (w->nameIndex_ <= kMostNames && ::lstat(w->path_.c_str(), &st) == 0) {
        if (taken == platform::NameTaken::Fail) {
            setError(error, "\"" + name + "\" exists already");
            return nullptr;
        }
        w->path_ = nthName(path, ++w->nameIndex_);
    }
    w->fd_ = ::open(folderOf(path).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
    if (w->fd_ < 0) {
        std::string temp = folderOf(path) + "/." + name + ".XXXXXX";
        w->fd_ = ::mkostemp(temp.data(), O_CLOEXEC);
        if (w->fd_ < 0) {
            setError(error, "\"" + name + "\" cannot be made in its folder (" + std::strerror(errno) + ")");
            return nullptr;
        }
        ::fchmod(w->fd_, 0644);
        w->tempPath_ = temp;
    }
    return w;
}

WavFileWriter::~WavFileWriter()
{
    if (!ownsFd_ || fd_ < 0)
        return;
    if (mode_ == platform::WriteMode::WholeOnly) {
        discard();
        return;
    }
    platform::Error ignored;
    close(&ignored);
}

size_t WavFileWriter::headerBytes(Sample sample)
{
    // RIFF + JUNK/ds64 + fmt (+ fact for float) + the data chunk's own header.
    return sample == Sample::Float32 ? 12 + 8 + kDs64Bytes + 8 + 18 + 8 + 4 + 8 : 12 + 8 + kDs64Bytes + 8 + 16 + 8;
}

uint32_t WavFileWriter::bytesPerFrame() const
{
    return static_cast<uint32_t>(format_.channels) * (format_.sample == Sample::Float32 ? 4u : 2u);
}

std::string WavFileWriter::name() const
{
    return path_.empty() ? std::string("the file") : "\"" + platform::baseName(path_) + "\"";
}

std::string WavFileWriter::error() const
{
    return errno_ ? std::strerror(errno_) : std::string();
}

bool WavFileWriter::fail(platform::Error* error, int err, const char* doing)
{
    if (!errno_)
        errno_ = err;
    setError(error, name() + " " + doing + " (" + std::strerror(errno_) + ")");
    return false;
}

std::vector<unsigned char> WavFileWriter::header(bool rf64) const
{
    const bool isFloat = format_.sample == Sample::Float32;
    const uint32_t frameBytes = bytesPerFrame();
    const uint32_t sampleBytes = isFloat ? 4 : 2;
    const uint64_t data = frames_ * frameBytes;
    const uint64_t riff = headerBytes(format_.sample) + data + (data & 1) - 8;
    Bytes h;
    h.tag(rf64 ? "RF64" : "RIFF");
    h.u32(rf64 ? 0xFFFFFFFFu : riff);
    h.tag("WAVE");
    if (rf64) {
        h.tag("ds64");
        h.u32(kDs64Bytes);
        h.u64(riff);
        h.u64(data);
        h.u64(frames_);
        h.u32(0); // no table of other chunk sizes
    } else {
        // Room kept for ds64 in case the file outgrows a WAV header.
        h.tag("JUNK");
        h.u32(kDs64Bytes);
        h.v.resize(h.v.size() + kDs64Bytes, 0);
    }
    h.tag("fmt ");
    h.u32(isFloat ? 18 : 16);
    h.u16(isFloat ? 3 : 1); // IEEE float, or integer PCM
    h.u16(static_cast<uint32_t>(format_.channels));
    h.u32(static_cast<uint32_t>(format_.rate));
    h.u32(static_cast<uint32_t>(format_.rate) * frameBytes);
    h.u16(frameBytes);
    h.u16(sampleBytes * 8);
    if (isFloat) {
        h.u16(0); // no extension: SoX warns about a float format chunk without this field
        h.tag("fact");
        h.u32(4);
        h.u32(rf64 ? 0xFFFFFFFFu : frames_);
    }
    h.tag("data");
    h.u32(rf64 ? 0xFFFFFFFFu : data);
    return h.v;
}

bool WavFileWriter::put(const void* data, size_t size, uint64_t at, size_t* done)
{
    const auto* in = static_cast<const char*>(data);
    size_t n = 0;
    bool ok = true;
    while (n < size) {
        const ssize_t got = ::pwrite(fd_, in + n, size - n, static_cast<off_t>(at + n));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            errno_ = got < 0 ? errno : ENOSPC;
            ok = false;
            break;
        }
        n += static_cast<size_t>(got);
    }
    if (done)
        *done = n;
    if (n > 0 && at + n > onDisk_)
        onDisk_ = at + n;
    return ok;
}

bool WavFileWriter::writeHeader()
{
    const uint64_t data = frames_ * bytesPerFrame();
    const uint64_t length = end_ + (data & 1);
    // The pad byte an odd data chunk ends with; a next write goes over it.
    if (data & 1) {
        const unsigned char pad = 0;
        if (!put(&pad, 1, end_))
            return false;
    }
    const bool rf64 = length - 8 > rf64Past_;
    const std::vector<unsigned char> h = header(rf64);
    if (!put(h.data(), h.size(), 0))
        return false;
    // A hole at the very end is part of the file only once its length says so.
    if (onDisk_ < length) {
        if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) {
            errno_ = errno;
            return false;
        }
        onDisk_ = length;
    }
    return true;
}

bool WavFileWriter::writeBytes(const void* bytes, size_t size, size_t frames, platform::Error* error)
{
    const bool hole = size >= kSmallestHole && allZero(bytes, size);
    size_t done = 0;
    if (!hole && !put(bytes, size, end_, &done)) {
        // Whatever whole frames reached the disk stay, with a header to match;
        // the bytes of a frame cut in half go.
        const int err = errno_;
        const uint64_t whole = done / bytesPerFrame();
        end_ += whole * bytesPerFrame();
        frames_ += whole;
        if (::ftruncate(fd_, static_cast<off_t>(end_)) == 0)
            onDisk_ = end_;
        if (ownsFd_)
            writeHeader();
        errno_ = err;
        return fail(error, err, "could not be written");
    }
    end_ += size;
    frames_ += frames;
    if (headerEveryWrite_ && !writeHeader())
        return fail(error, errno_, "could not be written");
    // Start the disk on what is written so far, without waiting for it: the
    // writing then runs beside the computing instead of all at the final flush.
    if (end_ - writtenBack_ >= kWritebackBytes) {
        ::sync_file_range(fd_, static_cast<off_t>(writtenBack_), static_cast<off_t>(end_ - writtenBack_),
                          SYNC_FILE_RANGE_WRITE);
        writtenBack_ = end_;
    }
    if (syncEvery_ != std::chrono::nanoseconds::max()
        && std::chrono::steady_clock::now() - lastSync_ >= syncEvery_)
        return flush(error);
    return true;
}

bool WavFileWriter::write(const int16_t* frames, size_t count, platform::Error* error)
{
    if (errno_ || finished_ || fd_ < 0)
        return fail(error, errno_ ? errno_ : EBADF, "cannot be written any more");
    const size_t samples = count * static_cast<size_t>(format_.channels);
    if (format_.sample == Sample::Int16 && std::endian::native == std::endian::little)
        return writeBytes(frames, samples * 2, count, error);
    converted_.resize(samples * (format_.sample == Sample::Int16 ? 2 : 4));
    unsigned char* out = converted_.data();
    for (size_t i = 0; i < samples; ++i) {
        if (format_.sample == Sample::Int16) {
            const auto u = static_cast<uint16_t>(frames[i]);
            out[2 * i] = static_cast<unsigned char>(u & 0xFF);
            out[2 * i + 1] = static_cast<unsigned char>(u >> 8);
        } else {
            const float v = static_cast<float>(frames[i]) / 32768.0f;
            uint32_t u;
            std::memcpy(&u, &v, 4);
            for (int b = 0; b < 4; ++b)
                out[4 * i + static_cast<size_t>(b)] = static_cast<unsigned char>(u >> (8 * b));
        }
    }
    return writeBytes(out, converted_.size(), count, error);
}

bool WavFileWriter::write(const float* frames, size_t count, platform::Error* error)
{
    if (errno_ || finished_ || fd_ < 0)
        return fail(error, errno_ ? errno_ : EBADF, "cannot be written any more");
    const size_t samples = count * static_cast<size_t>(format_.channels);
    if (format_.sample == Sample::Float32 && std::endian::native == std::endian::little)
        return writeBytes(frames, samples * 4, count, error);
    converted_.resize(samples * (format_.sample == Sample::Int16 ? 2 : 4));
    unsigned char* out = converted_.data();
    for (size_t i = 0; i < samples; ++i) {
        if (format_.sample == Sample::Int16) {
            // Rounded, and clipped at full scale rather than wrapped.
            const float v = frames[i] * 32767.0f;
            const long s = v >= 32767.0f ? 32767 : v <= -32768.0f ? -32768 : std::lrintf(v);
            out[2 * i] = static_cast<unsigned char>(s & 0xFF);
            out[2 * i + 1] = static_cast<unsigned char>((s >> 8) & 0xFF);
        } else {
            uint32_t u;
            std::memcpy(&u, &frames[i], 4);
            for (int b = 0; b < 4; ++b)
                out[4 * i + static_cast<size_t>(b)] = static_cast<unsigned char>(u >> (8 * b));
        }
    }
    return writeBytes(out, converted_.size(), count, error);
}

bool WavFileWriter::sync()
{
    lastSync_ = std::chrono::steady_clock::now();
    ++syncs_;
    if (::fdatasync(fd_) != 0) {
        errno_ = errno;
        return false;
    }
    // A file made in place must keep its name through a power cut too.
    if (mode_ == platform::WriteMode::InPlace && !path_.empty() && !folderSynced_)
        folderSynced_ = syncFolder(path_);
    return true;
}

bool WavFileWriter::flush(platform::Error* error)
{
    if (fd_ < 0)
        return fail(error, EBADF, "is not open");
    if (errno_)
        return fail(error, errno_, "could not be written");
    if (!writeHeader() || !sync())
        return fail(error, errno_, "could not be written");
    return true;
}

bool WavFileWriter::finish(platform::Error* error)
{
    if (fd_ < 0)
        return fail(error, EBADF, "is not open");
    if (errno_)
        return fail(error, errno_, "could not be written");
    finished_ = true;
    if (!writeHeader())
        return fail(error, errno_, "could not be written");
    return true;
}

bool WavFileWriter::close(platform::Error* error)
{
    if (fd_ < 0)
        return fail(error, EBADF, "is not open");
    if (!ownsFd_)
        return finish(error);
    const std::string shown = name();
    if (mode_ == platform::WriteMode::InPlace) {
        // A take written in place keeps what reached the disk, even after a
        // refused write: its header already matches that.
        errno_ = 0;
        const bool ok = finish(error) && sync();
        if (!ok)
            fail(error, errno_, "could not be written");
        ::close(fd_);
        fd_ = -1;
        return ok;
    }
    // Whole only: the data is on the disk before the name appears, which is
    // then never over an existing file.
    if (!finish(error) || !sync()) {
        fail(error, errno_, "could not be written");
        discard();
        return false;
    }
    bool ok = false;
    int linkErrno = 0;
    for (int k = nameIndex_; k <= kMostNames; ++k) {
        // Taken since create(): the take goes under the next free name, if the caller wants that.
        const std::string target = nthName(asked_, k);
        if (tempPath_.empty()) {
            const std::string proc = "/proc/self/fd/" + std::to_string(fd_);
            ok = ::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0;
        } else {
            ok = ::link(tempPath_.c_str(), target.c_str()) == 0;
        }
        linkErrno = errno;
        if (ok)
            path_ = target;
        if (ok || linkErrno != EEXIST || taken_ == platform::NameTaken::Fail)
            break;
    }
    if (ok)
        syncFolder(path_);
    const std::string placed = path_;
    discard(); // closes the unnamed file, or removes the temporary name
    path_ = placed;
    if (!ok)
        setError(error, shown + " cannot be put in place (" + std::strerror(linkErrno) + ")");
    return ok;
}

void WavFileWriter::discard()
{
    if (!ownsFd_)
        return;
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!tempPath_.empty())
        ::unlink(tempPath_.c_str());
    tempPath_.clear();
    // Only the file this writer made, and only while its name still leads to it.
    if (mode_ == platform::WriteMode::InPlace && pathLeadsHere())
        ::unlink(path_.c_str());
    made_ = false;
}

} // namespace platform::sndfile
