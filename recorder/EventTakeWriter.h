// SPDX-License-Identifier: MIT
#pragma once
// Writes the takes the sound detector cuts out into a folder, one WAV file per
// take, named like any take by the second where it begins (with the same rule
// for two takes within one second: "_2", "_3", ... before the extension, and
// the next free one of those when a name is taken meanwhile, so a take is never
// lost to another writer, nor written over its file). The
// namer turns a take's first frame into that name's date and time: the live
// listener counts back from now, `noisebed detect` forward from the input's
// start. A take that ends holding no frame (the file could not be made, the
// disk was full from the start) is removed, never left as an empty file, and
// its reason is told. A take whose file is removed while it is written (or the
// store's folder with it) is told as failed, and the sound goes on into a new
// file named after the moment it resumes there.
//
// It is the detector's delegate and reports each take to its own listener. It
// owns the writer of the running take. Single-threaded, like the detector.
#include "platform/AudioFileWriter.h"
#include "platform/Files.h"
#include "recorder/SoundDetector.h"

#include <functional>
#include <memory>
#include <string>

struct WrittenTake {
    std::string name;   // bare file name
    DetectedTake take;  // where it lies in the input
    int64_t frames = 0; // frames that reached the file
    int sampleRate = 0;
};

class EventTakeWriterListener {
public:
    virtual ~EventTakeWriterListener() = default;
    virtual void takeStarted(const std::string& name) = 0;
    // The take is complete on disk.
    virtual void takeWritten(const WrittenTake& take) = 0;
    // The take could not be written (whole or in part); message is one line. A
    // take with frames on disk is still reported as written afterwards.
    virtual void takeFailed(const std::string& name, const std::string& message) = 0;
    // Each window the detector measured: its first frame, its level and the floor, in dBFS.
    virtual void takeWriterMeasured(int64_t /*startFrame*/, float /*levelDb*/, float /*floorDb*/) {}
};

class EventTakeWriter : public SoundDetectorDelegate {
public:
    // namer: "yyyy_MM_dd_HH_mm_ss" of the moment of the input frame given.
    using Namer = std::function<std::string(int64_t frame)>;

    EventTakeWriter(std::string folder, int sampleRate, int channels, Namer namer,
                    platform::AudioFileWriterFactory* writers, platform::FileManager* files,
                    platform::WriteMode mode, EventTakeWriterListener* listener);
    ~EventTakeWriter() override;

    void detectorTakeBegan(int64_t startFrame, bool continued) override;
    void detectorTakeFrames(const int16_t* frames, size_t count) override;
    void detectorTakeEnded(const DetectedTake& take) override;
    void detectorMeasured(int64_t startFrame, float levelDb, float floorDb) override
    {
        if (listener_)
            listener_->takeWriterMeasured(startFrame, levelDb, floorDb);
    }

    // Drops the running take's file (an interrupted `detect`). Nothing is reported.
    void abandon();
    // Forces the running take to disk with a header that matches it (before
    // the machine sleeps); true when no take runs.
    bool flush(platform::Error* error);
    bool writing() const { return writer_ != nullptr || failed_; }
    const std::string& currentName() const { return name_; }

private:
    // A new file for the running take from this input frame on.
    void openFile(int64_t startFrame);

    std::string folder_;
    int sampleRate_;
    int channels_;
    Namer namer_;
    platform::AudioFileWriterFactory* writers_;
    platform::FileManager* files_;
    platform::WriteMode mode_;
    EventTakeWriterListener* listener_;

    std::unique_ptr<platform::AudioFileWriter> writer_;
    std::string name_;
    int64_t fileStart_ = 0; // the input frame the running file starts at
    bool failed_ = false;
    std::string failure_;
};
