// SPDX-License-Identifier: MIT
#pragma once
// The default audio input of the sound server, captured as 16-bit frames and
// handed to a listener on the main thread. It keeps itself alive: when the
// stream breaks (the server went away) or cannot open, it tries again every
// half second on its own thread and says so when the input is back, so a
// restarted server is heard again within a second or so. Qt's own input gives
// up for good once its server connection has failed, hence libpulse here.
//
// Threading: one capture thread per started capture blocks in the server's read
// and puts frames into a single-producer single-consumer ring; it allocates
// nothing and takes no lock per buffer. The main thread collects the ring on a
// short timer and calls the listener, never from inside start() or stop().
// The thread and the ring are shared with the object (and held by every call
// that hands frames over, since a listener may stop the capture meanwhile), so
// a server that hangs cannot hold the window: start() and stop() wait for it a
// tenth of a second at most. A start whose answer takes longer goes on in the
// background and is told like any later change: a loss (the server never
// answered within 1.5 s, or refused) through captureLost().
//
// Frames are never dropped in silence: when the main thread falls a whole ring
// behind, the thread counts what it could not keep, and the listener hears
// captureGap() with that many frames at the very place in the stream where
// they are missing, so what it keeps stays true to the clock.
#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace platform::qt {

class PulseCaptureListener {
public:
    virtual ~PulseCaptureListener() = default;
    // The next captured frames, interleaved; called with whatever has come in.
    virtual void captureFrames(const int16_t* frames, size_t count) = 0;
    // The input stopped delivering (or could not open); reason is one line.
    virtual void captureLost(const std::string& reason) = 0;
    // The input delivers again after a loss.
    virtual void captureReturned() = 0;
    // count frames were captured here but lost, the main thread having fallen
    // a whole ring behind; the frames before and after them are handed over as usual.
    virtual void captureGap(size_t count) = 0;
};

class PulseCapture final : public QObject {
    Q_OBJECT
public:
    PulseCapture(int rate, int channels, PulseCaptureListener* listener);
    // Stops the capture; the listener hears nothing more.
    ~PulseCapture() override;

    // Opens the default input and starts capturing. True when the input is
    // open, or when the server has not answered yet (a failure is then told
    // through captureLost()); otherwise *reason says why, and the capture goes
    // on trying (the listener hears captureReturned() once it succeeds).
    bool start(std::string* reason);
    // Hands what has been captured so far to the listener.
    void drain();
    // Stops capturing; what was captured and not yet handed over is dropped
    // (call drain() first to keep it).
    void stop();
    bool isStarted() const { return shared_ != nullptr; }
    // Frames the main thread did not collect in time (each told by captureGap()).
    long long overruns() const;
    // Frames captured and not yet handed over.
    bool hasFrames() const;
    // Capture threads still running in the process (each lets go of its state before it counts off).
    static int captureThreads();

    // Used by tests and benchmarks: the capture thread's read size.
    static constexpr int kFragmentMs = 50;
    // The longest start() or stop() waits for the capture thread.
    static constexpr int kMainThreadWaitMs = 80;
    // How much the ring holds, in seconds (8 unless a test wants a short one);
    // read by start().
    static void setRingSeconds(double seconds);

private:
    struct Shared;
    void poll();

    int rate_;
    int channels_;
    PulseCaptureListener* listener_;
    std::shared_ptr<Shared> shared_;
    QTimer pollTimer_;
    unsigned seenOpens_ = 0;
    unsigned seenLosses_ = 0;
    bool answerPending_ = false; // start() said yes before the server answered
    std::chrono::steady_clock::time_point startedAt_;
};

} // namespace platform::qt
