// SPDX-License-Identifier: MIT
#pragma once
// WavFileWriter: every WAV file this program writes - the render's file, the
// microphone's takes, the listener's and `noisebed detect`'s takes. The header
// is our own, not a library's, because the two readers that matter (libsndfile
// and SoX) must take it without a word at every length: a plain WAV header (a
// float one with the 18-byte format chunk and a fact chunk, which SoX expects)
// while the file stays within the 4 GiB a WAV header can count, RF64 once it
// passes (the reserved JUNK chunk turned into the ds64 chunk, as EBU Tech 3306
// lays out).
//
// Three ways to a file. On a descriptor the caller owns and names (the render):
// the header is written by flush() and finish(), blocks of silence leave holes
// as `cp --sparse` does, and written data is handed to the disk as it goes so
// the caller's final flush is short. In place (a take being recorded): the file
// is created exclusively (never over a file, never through a symlink), its
// header is rewritten after every write so a process that dies mid-take leaves
// a valid take, and it is forced to disk with the header first at least every
// ten seconds, so a power cut loses at most that much and never leaves a header
// that disagrees with the data. Whole only (`detect`): the file has no name
// until close() (an unnamed O_TMPFILE linked into place, or where the file
// system has none a hidden temporary name), so it never appears half-written.
//
// Where the name asked for is taken, a take goes under the next free one
// ("_2", "_3", ... before the extension) if the caller wants that, found by
// trying each with O_EXCL (or, whole only, a link that fails on an existing
// name), never by looking first. discard() removes only the file this writer
// made, and only while the name still leads to it.
//
// A write the disk refuses (full, the file-size limit) keeps every whole frame
// that reached it, with a header to match, and fails every later write. Errors
// name the file as the user knows it, never a temporary name. Used on one thread
// at a time; plain C++ and POSIX.
#include "platform/AudioFileWriter.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include <sys/types.h>

namespace platform::sndfile {

class WavFileWriter final : public platform::AudioFileWriter {
public:
    enum class Sample { Float32, Int16 };
    // Which file on which file system: what tells a file from another one put under its name.
    struct FileId {
        dev_t dev = 0;
        ino_t ino = 0;
    };
    struct Format {
        int rate = 44100;
        int channels = 1;
        Sample sample = Sample::Int16;
    };
    // How often a take written in place is forced to disk while it grows.
    static constexpr std::chrono::seconds kTakeSyncInterval {10};

    // A mono writer onto fd, which must be empty, open for writing and
    // seekable; the descriptor stays the caller's (it is never closed here).
    WavFileWriter(int fd, int rate, Sample sample);
    WavFileWriter(int fd, Format format);
    // A new file at path, never replacing anything there (with NextFree, at
    // the next free name instead); nothing, and *error naming the file, when
    // it cannot be made.
    static std::unique_ptr<WavFileWriter> create(const std::string& path, Format format, platform::WriteMode mode,
                                                 platform::Error* error,
                                                 platform::NameTaken taken = platform::NameTaken::Fail);
    // A file in place is closed as it stands; a whole-only file is dropped.
    ~WavFileWriter() override;
    WavFileWriter(const WavFileWriter&) = delete;
    WavFileWriter& operator=(const WavFileWriter&) = delete;

    // Appends interleaved frames. Floats are written as they are into a float
    // file; into a 16-bit file they are rounded and clipped at full scale.
    bool write(const int16_t* frames, size_t count, platform::Error* error) override;
    bool write(const float* frames, size_t count, platform::Error* error = nullptr);
    // Writes the header for what was written and forces both to disk.
    bool flush(platform::Error* error) override;
    // Writes the final header (and the pad byte an odd data size needs); on a
    // caller's descriptor, flushing and naming are then the caller's.
    bool finish(platform::Error* error = nullptr);
    // finish(), then to disk; a whole-only file gets its name here. A file the
    // caller owns stays open.
    bool close(platform::Error* error) override;
    void discard() override;
    std::string path() const override { return path_; }
    // A file in place is still there under its name: neither it nor its
    // folder was removed, moved or replaced since it was made.
    bool stillInPlace() const override;
    // The file this writer made (zeros when it made none).
    FileId fileId() const { return id_; }
    // path leads to that very file (without following a link there).
    static bool sameFile(const std::string& path, FileId id);
    // The k-th name for path: path itself for 1, then "<stem>_k<ext>".
    static std::string nthName(const std::string& path, int k);

    int64_t framesWritten() const override { return static_cast<int64_t>(frames_); }
    // What went wrong ("No space left on device"); empty when nothing did.
    std::string error() const;
    // Bytes of header before the first frame, for a sample format.
    static size_t headerBytes(Sample sample);

    // How often write() forces the file to disk: zero after every write, max() never.
    void setSyncInterval(std::chrono::nanoseconds every) { syncEvery_ = every; }
    std::chrono::nanoseconds syncInterval() const { return syncEvery_; }
    // The RIFF size past which the header turns RF64 (2^32 - 1, what the
    // 32-bit field counts); smaller only to test the switch on a small file.
    void setRf64Threshold(uint64_t riffBytes) { rf64Past_ = riffBytes; }
    // How many times the file was forced to disk so far.
    int syncs() const { return syncs_; }

private:
    WavFileWriter() = default;
    uint32_t bytesPerFrame() const;
    bool writeBytes(const void* bytes, size_t size, size_t frames, platform::Error* error);
    // Writes [data, size) at `at`; the bytes written before a failure go to *done.
    bool put(const void* data, size_t size, uint64_t at, size_t* done = nullptr);
    std::vector<unsigned char> header(bool rf64) const;
    // The header for what is written, the pad byte, and a trailing hole made part of the file.
    bool writeHeader();
    bool sync();
    bool fail(platform::Error* error, int err, const char* doing);
    std::string name() const;
    // True while path_ names the very file this writer made.
    bool pathLeadsHere() const;

    int fd_ = -1;
    bool ownsFd_ = false;
    platform::WriteMode mode_ = platform::WriteMode::InPlace;
    std::string path_;     // the file's name; empty on a caller's descriptor
    platform::NameTaken taken_ = platform::NameTaken::Fail;
    std::string asked_;    // the name asked for...
    int nameIndex_ = 1;    // ...and which of its names (nthName()) path_ is
    bool made_ = false;    // in place: this writer made the file at path_
    FileId id_;            // ...and this is that file
    std::string tempPath_; // whole only, without O_TMPFILE: the hidden name while writing
    Format format_;
    bool headerEveryWrite_ = false;
    std::chrono::nanoseconds syncEvery_ = std::chrono::nanoseconds::max();
    std::chrono::steady_clock::time_point lastSync_;
    uint64_t rf64Past_ = 0xFFFFFFFFull;
    uint64_t frames_ = 0;
    uint64_t end_ = 0;         // the file's length so far, holes included, pad excluded
    uint64_t onDisk_ = 0;      // how far the file reaches: a hole at the end is not part of it yet
    uint64_t writtenBack_ = 0; // where the disk was last asked to start writing
    bool folderSynced_ = false;
    bool finished_ = false;
    int syncs_ = 0;
    int errno_ = 0;
    std::vector<unsigned char> converted_;
};

} // namespace platform::sndfile
