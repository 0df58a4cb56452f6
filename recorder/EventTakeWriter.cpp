// SPDX-License-Identifier: MIT
#include "recorder/EventTakeWriter.h"

#include "platform/FileName.h"
#include "platform/Format.h"
#include "recorder/RecordStore.h"

EventTakeWriter::EventTakeWriter(std::string folder, int sampleRate, int channels, Namer namer,
                                 platform::AudioFileWriterFactory* writers, platform::FileManager* files,
                                 platform::WriteMode mode, EventTakeWriterListener* listener)
    : folder_(std::move(folder))
    , sampleRate_(sampleRate)
    , channels_(channels)
    , namer_(std::move(namer))
    , writers_(writers)
    , files_(files)
    , mode_(mode)
    , listener_(listener)
{
}

EventTakeWriter::~EventTakeWriter()
{
    // A take still open when its writer goes is closed as it stands: it is
    // valid, just shorter. Nobody is told.
    if (writer_) {
        platform::Error error;
        if (writer_->framesWritten() > 0)
            writer_->close(&error);
        else
            writer_->discard();
    }
}

void EventTakeWriter::detectorTakeBegan(int64_t startFrame, bool)
{
    failed_ = false;
    failure_.clear();
    name_ = RecordStore::unusedName(files_, folder_, platform::stringWithFormat("record_%@.wav", namer_(startFrame)));
    platform::Error error;
    // Taken meanwhile (a second window, `detect` into the store): the next free name.
    writer_ = writers_->createWriter(folder_ + "/" + name_, sampleRate_, channels_, mode_, &error,
                                     platform::NameTaken::NextFree);
    if (writer_)
        name_ = platform::baseName(writer_->path());
    if (!writer_) {
        failed_ = true;
        failure_ = error.localizedDescription;
    }
    if (listener_)
        listener_->takeStarted(name_);
}

void EventTakeWriter::detectorTakeFrames(const int16_t* frames, size_t count)
{
    if (!writer_)
        return;
    platform::Error error;
    if (!writer_->write(frames, count, &error) && !failed_) {
        // The take keeps what reached the disk; the rest of it is lost, once told.
        failed_ = true;
        failure_ = error.localizedDescription;
    }
}

void EventTakeWriter::detectorTakeEnded(const DetectedTake& take)
{
    std::string name = name_;
    int64_t frames = 0;
    bool kept = false;
    if (writer_) {
        frames = writer_->framesWritten();
        platform::Error error;
        if (frames > 0) {
            kept = writer_->close(&error);
            // Whole only, the name is taken at the close: the next free one if it went meanwhile.
            if (kept)
                name = platform::baseName(writer_->path());
            if (!kept && !failed_) {
                failed_ = true;
                failure_ = error.localizedDescription;
            }
        } else {
            writer_->discard();
        }
        writer_.reset();
    }
    if (!kept && !failed_) {
        failed_ = true;
        failure_ = "no sound reached the file";
    }
    if (failed_ && listener_)
        listener_->takeFailed(name, failure_);
    if (kept && listener_)
        listener_->takeWritten(WrittenTake {name, take, frames, sampleRate_});
    failed_ = false;
    name_.clear();
}

void EventTakeWriter::abandon()
{
    if (writer_)
        writer_->discard();
    writer_.reset();
    failed_ = false;
    name_.clear();
}

bool EventTakeWriter::flush(platform::Error* error)
{
    return !writer_ || writer_->flush(error);
}
