// SPDX-License-Identifier: MIT
#include "platform/qt/PulseOutput.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

#include <algorithm>

#include <pulse/error.h>
#include <pulse/glib-mainloop.h>
#include <pulse/pulseaudio.h>

namespace platform::qt {

namespace {

// One frame is a float per channel; with two channels kFrameBytes is 8.
const pa_sample_spec kSpec{PA_SAMPLE_FLOAT32NE, PulseOutput::kRate, PulseOutput::kChannels};
constexpr size_t kFrameBytes = sizeof(float) * PulseOutput::kChannels;

// Maps libpulse error codes to one line for the user; codes not listed carry pa_strerror's text.
std::string reasonFor(int error)
{
    switch (error) {
    case PA_ERR_NOENTITY: return "no sound output device";
    case PA_ERR_KILLED: return "the sound output device went away";
    case PA_ERR_CONNECTIONREFUSED:
    case PA_ERR_CONNECTIONTERMINATED:
    case PA_ERR_INVALIDSERVER:
    case PA_ERR_TIMEOUT: return "the sound server cannot be reached";
    default: return std::string("the sound server refused the stream (") + pa_strerror(error) + ")";
    }
}

} // namespace

PulseOutput::PulseOutput(Source* source, QObject* parent) : QObject(parent), source_(source)
{
    // Single shot, and retryLater() leaves a running timer alone, so repeated failures do not push
    // the retry back.
    retryTimer_.setSingleShot(true);
    retryTimer_.setInterval(kRetryMs);
    connect(&retryTimer_, &QTimer::timeout, this, &PulseOutput::retry);
}

PulseOutput::~PulseOutput()
{
    // Cleared first so tearing down the stream does not call a pending drain callback. The stream
    // goes before the context and the context before the main loop, each being made on the one
    // before it.
    drained_ = nullptr;
    dropStream();
    dropContext();
    if (mainloop_)
        pa_glib_mainloop_free(mainloop_);
}

bool PulseOutput::isConnected() const
{
    // A context that is still connecting counts as not connected.
    return context_ && pa_context_get_state(context_) == PA_CONTEXT_READY;
}

bool PulseOutput::isPlaying() const
{
    return streamReady_;
}

bool PulseOutput::connectServer()
{
    if (!context_)
        connectContext();
    // True while a connection is still under way with no known problem, not only once it is ready.
    return context_ != nullptr && problem_.empty();
}

bool PulseOutput::open()
{
    // Recorded so the stream opens when the context becomes ready or on a later retry.
    wantOpen_ = true;
    if (!context_)
        connectContext();
    else if (isConnected() && !stream_)
        openStream();
    // Known not to be there: the connection failed at once, or the last try did
    // and the next one is not due yet.
    return context_ != nullptr && problem_.empty();
}

void PulseOutput::close()
{
    // Only the stream goes; the context stays connected, and a pending drain callback is dropped
    // uncalled.
    wantOpen_ = false;
    drained_ = nullptr;
    dropStream();
}

void PulseOutput::connectContext()
{
    if (!mainloop_) {
        // libpulse's callbacks need the GLib main context that Qt iterates.
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        // No retry is armed here, since the event loop's kind does not change while running.
        if (!dispatcher || !dispatcher->inherits("QEventDispatcherGlib")) {
            setProblem("the sound output needs Qt's GLib event loop (is QT_NO_GLIB set?)");
            return;
        }
        // The main loop is made once and kept across reconnects until destruction.
        mainloop_ = pa_glib_mainloop_new(nullptr);
    }
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "noisebed");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "io.github.noisebed.Noisebed");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, "io.github.noisebed.Noisebed");
    context_ = pa_context_new_with_proplist(pa_glib_mainloop_get_api(mainloop_), "noisebed", props);
    pa_proplist_free(props);
    if (!context_) {
        setProblem("the sound server cannot be reached");
        retryLater();
        return;
    }
    pa_context_set_state_callback(context_, &PulseOutput::contextState, this);
    // The server is not spawned if absent; any failure here is reported as a refused connection
    // and retried later with a new context.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        dropContext();
        setProblem(reasonFor(PA_ERR_CONNECTIONREFUSED));
        retryLater();
    }
}

void PulseOutput::dropContext()
{
    if (!context_)
        return;
    // The callback is cleared first so the disconnect does not re-enter contextState for a context
    // being freed.
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
}

void PulseOutput::contextState(pa_context* c, void* self)
{
    auto* out = static_cast<PulseOutput*>(self);
    switch (pa_context_get_state(c)) {
    case PA_CONTEXT_READY:
        // When only the connection was asked for, readiness clears any earlier problem.
        if (out->wantOpen_ && !out->stream_)
            out->openStream();
        else if (!out->wantOpen_)
            out->setProblem({});
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED: {
        // The stream was made on this context, so it goes first; the retry rebuilds both.
        out->dropStream();
        out->dropContext();
        out->setProblem(reasonFor(PA_ERR_CONNECTIONTERMINATED));
        out->retryLater();
        break;
    }
    default: break;
    }
}

void PulseOutput::openStream()
{
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "music");
    stream_ = pa_stream_new_with_proplist(context_, "noise bed", &kSpec, nullptr, props);
    pa_proplist_free(props);
    if (!stream_) {
        setProblem(reasonFor(pa_context_errno(context_)));
        retryLater();
        return;
    }
    pa_stream_set_state_callback(stream_, &PulseOutput::streamState, this);
    pa_stream_set_write_callback(stream_, &PulseOutput::streamWrite, this);
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    // Target latency as bytes of this format, e.g. at 48000 frames a second and 8-byte frames, 100
    // ms is 4800 frames or 38400 bytes.
    attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(kTargetMs * PA_USEC_PER_MSEC, &kSpec));
    attr.minreq = static_cast<uint32_t>(pa_usec_to_bytes(kRequestMs * PA_USEC_PER_MSEC, &kSpec));
    // Playback starts (and starts again after an underrun) once one request's
    // worth is there: the server may ask for less than the whole target at first,
    // and waiting for all of it would wait for good.
    attr.prebuf = attr.minreq;
    attr.fragsize = static_cast<uint32_t>(-1);
    // No device named: the stream follows the default output, and the server
    // moves it when the user picks another one.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_NOT_MONOTONIC);
    if (pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) < 0) {
        // The error is taken before the stream is dropped.
        const int error = pa_context_errno(context_);
        dropStream();
        setProblem(reasonFor(error));
        retryLater();
    }
}

void PulseOutput::dropStream()
{
    // Kept so the source hears outputChanged() only when a ready stream goes away.
    const bool was = streamReady_;
    streamReady_ = false;
    draining_ = false;
    if (stream_) {
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
    if (drained_) {
        // Moved out before the call so each callback runs once even if it starts another drain; a
        // drain cut short by a dropped stream still completes.
        auto done = std::move(drained_);
        drained_ = nullptr;
        done();
    }
    if (was)
        source_->outputChanged();
}

void PulseOutput::streamState(pa_stream* s, void* self)
{
    auto* out = static_cast<PulseOutput*>(self);
    switch (pa_stream_get_state(s)) {
    case PA_STREAM_READY:
        out->streamReady_ = true;
        // The count starts again with each new stream.
        out->framesWritten_ = 0;
        out->setProblem({});
        out->source_->outputChanged();
        break;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED: {
        // The context may already be gone, in which case the loss counts as a terminated
        // connection.
        const int error = out->context_ ? pa_context_errno(out->context_) : PA_ERR_CONNECTIONTERMINATED;
        out->dropStream();
        // After close() a failing stream is neither reported nor retried.
        if (out->wantOpen_) {
            out->setProblem(reasonFor(error));
            out->retryLater();
        }
        break;
    }
    default: break;
    }
}

void PulseOutput::streamWrite(pa_stream*, size_t bytes, void* self)
{
    static_cast<PulseOutput*>(self)->write(bytes);
}

void PulseOutput::write(size_t bytes)
{
    // inWrite_ stops re-entry from anything the render triggers, and once a drain starts nothing
    // more is fed so the server plays out what it has.
    if (!stream_ || !streamReady_ || inWrite_ || draining_)
        return;
    inWrite_ = true;
    while (bytes >= kFrameBytes) {
        void* data = nullptr;
        size_t room = bytes;
        if (pa_stream_begin_write(stream_, &data, &room) < 0 || !data || room < kFrameBytes)
            break;
        // Example: 4096 bytes of room with 8-byte frames asks for 512 frames.
        const size_t asked = room / kFrameBytes;
        const size_t got = source_->render(static_cast<float*>(data), asked);
        // data points into the stream's memory, so nothing more is written once the stream is
        // gone.
        if (!stream_) // the render's reports closed the output
            break;
        if (got == 0) {
            // Nothing rendered: the reserved space is given back.
            pa_stream_cancel_write(stream_);
            break;
        }
        source_->handingOver(static_cast<const float*>(data), got);
        pa_stream_write(stream_, data, got * kFrameBytes, nullptr, 0, PA_SEEK_RELATIVE);
        framesWritten_ += static_cast<long long>(got);
        // The min keeps bytes from wrapping when the server gave more room than asked.
        bytes -= std::min(bytes, got * kFrameBytes);
        // A short render means the source has nothing more for now.
        if (got < asked)
            break;
    }
    inWrite_ = false;
    if (timingReports_ && stream_) {
        // The report comes back with the next request at the latest; latency()
        // reads the newest one.
        if (pa_operation* op = pa_stream_update_timing_info(stream_, nullptr, nullptr))
            pa_operation_unref(op);
    }
}

std::chrono::microseconds PulseOutput::latency() const
{
    if (!stream_ || !streamReady_)
        return std::chrono::microseconds(-1);
    pa_usec_t usec = 0;
    int negative = 0;
    if (pa_stream_get_latency(stream_, &usec, &negative) < 0)
        return std::chrono::microseconds(-1);
    // A negative latency is reported as 0; -1 stands for unknown throughout.
    return std::chrono::microseconds(negative ? 0 : static_cast<int64_t>(usec));
}

void PulseOutput::pump()
{
    if (!stream_ || !streamReady_)
        return;
    const size_t writable = pa_stream_writable_size(stream_);
    // pa_stream_writable_size() returns (size_t)-1 on error.
    if (writable != static_cast<size_t>(-1) && writable > 0)
        write(writable);
}

void PulseOutput::drain(std::function<void()> done)
{
    if (!stream_ || !streamReady_) {
        // With no ready stream the callback runs at once, before drain() returns.
        done();
        return;
    }
    drained_ = std::move(done);
    draining_ = true;
    // The operation is let go at once; its callback still arrives later.
    if (pa_operation* op = pa_stream_drain(stream_, &PulseOutput::drained, this))
        pa_operation_unref(op);
}

void PulseOutput::drained(pa_stream*, int, void* self)
{
    auto* out = static_cast<PulseOutput*>(self);
    // dropStream() may already have taken and run the callback.
    if (out->drained_) {
        auto done = std::move(out->drained_);
        out->drained_ = nullptr;
        done();
    }
}

void PulseOutput::setProblem(const std::string& problem)
{
    // The source hears only real changes of the problem text.
    if (problem == problem_)
        return;
    problem_ = problem;
    source_->outputChanged();
}

void PulseOutput::retryLater()
{
    if (!retryTimer_.isActive())
        retryTimer_.start();
}

void PulseOutput::retry()
{
    // A context still connecting is left alone; contextState() opens the stream once it is ready.
    if (!context_)
        connectContext();
    else if (wantOpen_ && isConnected() && !stream_)
        openStream();
}

} // namespace platform::qt

