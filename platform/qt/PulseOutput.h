// SPDX-License-Identifier: MIT
#pragma once
// PulseOutput: the process's one output stream to the sound server (PulseAudio,
// or PipeWire's PulseAudio service), float32 stereo at 44100 Hz on the default
// output, spoken to through libpulse directly.
//
// Why libpulse and not a QAudioSink: Qt's PulseAudio sink wakes the main thread
// every 20 ms whatever its buffer, which alone costs about three times the CPU
// of SoX playing the same noise; here the stream asks for frames when the
// server wants them (about every kRequestMs) and nothing runs in between.
//
// Threading: libpulse runs on the GLib main context that Qt's event loop
// already iterates (pa_glib_mainloop), so every callback - connection state,
// device events, the stream's requests for frames - arrives on the main thread
// between two Qt events. No thread is started and nothing is locked. A request
// for frames is answered by the source's render() writing straight into the
// server's memory block (pa_stream_begin_write), so the path allocates nothing.
//
// Recovery: a lost connection (the server died) or a lost stream (its device
// was removed) is reported to the source, and the output tries again every
// kRetryMs: it is back by itself within a second of the server's return. While
// it cannot play, problem() says why in one line.
#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

struct pa_context;
struct pa_glib_mainloop;
struct pa_stream;

namespace platform::qt {

class PulseOutput : public QObject {
    Q_OBJECT
public:
    static constexpr int kRate = 44100;
    static constexpr int kChannels = 2;
    // What the server keeps buffered ahead of the speaker, and how much it asks
    // for at a time: the latency of a change, and the rate of wake-ups. Ten
    // wake-ups a second, as SoX playing into the same server makes; at twenty
    // the wake-ups alone cost more than the sound (bench/compare-live.sh).
    static constexpr int kTargetMs = 300;
    static constexpr int kRequestMs = 100;
    static constexpr int kRetryMs = 500;

    // What the stream plays: called on the main thread.
    class Source {
    public:
        virtual ~Source() = default;
        // Writes up to frames interleaved frames into out and returns how many it
        // wrote. Fewer means "ask again once the event loop has run" (the source
        // then calls pump()); it never blocks.
        virtual size_t render(float* out, size_t frames) = 0;
        // The connection or the stream came or went (see isPlaying(), problem()).
        virtual void outputChanged() = 0;
        // The frames of the last render() (or their first count) are being handed
        // to the server: valid during the call only.
        virtual void handingOver(const float* frames, size_t count)
        {
            (void)frames;
            (void)count;
        }
    };

    explicit PulseOutput(Source* source, QObject* parent = nullptr);
    ~PulseOutput() override;

    // Connects to the server if it is not connected, without opening a stream.
    // False when it is known not to be reachable (see problem()).
    bool connectServer();
    // Connects to the server if it is not connected (at once where it can be
    // told at once, otherwise in the background) and opens the stream.
    // False when the output is known not to be there (see problem()).
    bool open();
    // Closes the stream; the connection stays for the next open().
    void close();
    // Writes as much as the stream can take now (after a render() that gave less).
    void pump();
    // Asks for no more frames, lets what is buffered play out, then calls done
    // (also if the stream goes first).
    void drain(std::function<void()> done);

    bool isOpen() const { return wantOpen_; }
    // The stream runs and takes frames.
    bool isPlaying() const;
    // The connection to the server is up (the stream may not be).
    bool isConnected() const;
    // Why the output cannot play, in one line; empty when it can. A lost connection
    // counts whether or not a stream was asked for; a refused stream only while one is.
    const std::string& problem() const { return problem_; }

    // Frames handed to the server since the stream last opened.
    long long framesWritten() const { return framesWritten_; }
    // How long a frame written now takes to be heard, from the server's last
    // timing report; negative when there is none (no stream, or no report asked
    // for: see setTimingReports()).
    std::chrono::microseconds latency() const;
    // Asks the server for a timing report after each request it answers (for
    // whoever needs latency()); off, nothing is asked.
    void setTimingReports(bool on) { timingReports_ = on; }

private:
    static void contextState(pa_context* c, void* self);
    static void streamState(pa_stream* s, void* self);
    static void streamWrite(pa_stream* s, size_t bytes, void* self);
    static void drained(pa_stream* s, int success, void* self);

    void connectContext();
    void dropContext();
    void openStream();
    void dropStream();
    void write(size_t bytes);
    void setProblem(const std::string& problem);
    void retryLater();
    void retry();

    Source* source_;
    pa_glib_mainloop* mainloop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    QTimer retryTimer_;
    bool wantOpen_ = false;
    bool streamReady_ = false;
    bool inWrite_ = false;
    bool draining_ = false; // the stream only plays out what it holds
    bool timingReports_ = false;
    std::string problem_;
    std::function<void()> drained_;
    long long framesWritten_ = 0;
};

} // namespace platform::qt
