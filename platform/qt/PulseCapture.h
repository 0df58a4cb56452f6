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
// The thread and the ring are shared with the object, so a server that hangs
// in a read cannot hang stop() or the destructor: the thread is left to end by
// itself.
#include <QObject>
#include <QTimer>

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
};

class PulseCapture final : public QObject {
    Q_OBJECT
public:
    PulseCapture(int rate, int channels, PulseCaptureListener* listener);
    // Stops the capture; the listener hears nothing more.
    ~PulseCapture() override;

    // Opens the default input and starts capturing. True when the input is
    // open; otherwise *reason says why, and the capture goes on trying (the
    // listener hears captureReturned() once it succeeds).
    bool start(std::string* reason);
    // Hands what has been captured so far to the listener.
    void drain();
    // Stops capturing; what was captured and not yet handed over is dropped
    // (call drain() first to keep it).
    void stop();
    bool isStarted() const { return shared_ != nullptr; }
    // Frames dropped because the main thread did not collect them in time.
    long long overruns() const;

    // Used by tests and benchmarks: the capture thread's read size.
    static constexpr int kFragmentMs = 50;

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
};

} // namespace platform::qt
