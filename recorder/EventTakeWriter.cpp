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
    openFile(startFrame);
    if (listener_)
        listener_->takeStarted(name_);
}

void EventTakeWriter::openFile(int64_t startFrame)
{
    fileStart_ = startFrame;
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
        return;
    }
    if (writer_->stillInPlace())
        return;
    // Removed while written (or its folder): the sound goes on into a new file,
    // rather than into one nobody can reach.
    const std::string gone = name_;
    const int64_t resume = fileStart_ + writer_->framesWritten();
    writer_->discard(); // removes nothing: the name no longer leads to it
    writer_.reset();
    openFile(resume);
    if (listener_)
        listener_->takeFailed(gone, "\"" + gone + "\" was removed while it was written"
                                        + (writer_ ? "; the sound goes on in \"" + name_ + "\"" : std::string()));
    if (listener_ && writer_)
        listener_->takeStarted(name_);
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
    if (kept && listener_) {
        // A file begun mid-take (its first one was removed) holds the take from there on.
        DetectedTake held = take;
        if (fileStart_ > take.startFrame) {
            held.frames = take.startFrame + take.frames - fileStart_;
            held.startFrame = fileStart_;
            held.continued = true;
        }
        listener_->takeWritten(WrittenTake {name, held, frames, sampleRate_});
    }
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
