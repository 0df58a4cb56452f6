// SPDX-License-Identifier: MIT
#pragma once
// Fakes of every platform service, for unit tests that run the engines with no
// device, no sound server and no clock. A FakePlatform installs them all on
// construction and takes them out again when it goes; tests reach into each
// fake to script answers and to fire the reports a real backend would send.
#include "FakePowerManager.h"
#include "FakeMixTap.h"
#include "FakeTimers.h"
#include "platform/Log.h"
#include "platform/Random.h"
#include "platform/ScopedServices.h"
#include "platform/Services.h"
#include "platform/sndfile/WavFileWriterFactory.h"
#include "platform/Status.h"

#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fakes {

// ---- audio queue -----------------------------------------------------------

class FakeAudioQueueService : public platform::AudioQueueService {
public:
    struct Queue {
        platform::AudioStreamBasicDescription format;
        platform::AudioQueueOutputCallback callback = nullptr;
        void* userData = nullptr;
        std::vector<std::unique_ptr<platform::AudioQueueBuffer>> buffers;
        std::vector<std::unique_ptr<float[]>> memory;
        std::deque<platform::AudioQueueBufferRef> enqueued;
        bool started = false;
        bool disposed = false;
    };

    // Scripted results: the next newOutput / the allocation with this 0-based
    // index (counted over the whole fake's life) / the next start.
    platform::OSStatus newOutputStatus = 0;
    int failAllocationNumber = -1;
    platform::OSStatus allocationStatus = platform::kStatusInvalidParameter;
    platform::OSStatus startStatus = 0;

    // Every call in order: "new", "alloc", "enqueue", "start", "dispose".
    std::vector<std::string> calls;

    platform::OSStatus newOutput(const platform::AudioStreamBasicDescription& format,
                                 platform::AudioQueueOutputCallback callback, void* userData,
                                 platform::AudioQueueRef* outQueue) override;
    platform::OSStatus allocateBuffer(platform::AudioQueueRef queue, uint32_t byteCapacity,
                                      platform::AudioQueueBufferRef* outBuffer) override;
    platform::OSStatus enqueueBuffer(platform::AudioQueueRef queue, platform::AudioQueueBufferRef buffer) override;
    platform::OSStatus start(platform::AudioQueueRef queue) override;
    platform::OSStatus dispose(platform::AudioQueueRef queue, bool immediate) override;

    // The queue made last (null before any), and how many are alive (made, not disposed).
    Queue* lastQueue();
    int liveQueues() const;
    int createdQueues() const { return static_cast<int>(queues_.size()); }
    // Plays the oldest enqueued buffer of the live queue: hands it back through the callback.
    bool playOne();
    // True when ref names a queue this fake made and has disposed (or never made).
    bool isDisposed(platform::AudioQueueRef ref) const;

private:
    Queue* find(platform::AudioQueueRef ref) const;
    std::vector<std::unique_ptr<Queue>> queues_;
    int allocations_ = 0;
};

// ---- players ---------------------------------------------------------------

class FakeAudioPlayer : public platform::AudioPlayer {
public:
    explicit FakeAudioPlayer(platform::Url url) : url(std::move(url)) {}
    ~FakeAudioPlayer() override;

    void setDelegate(platform::AudioPlayerDelegate* d) override { delegate = d; }
    void setVolume(float v) override { volume = v; calls.push_back("volume"); }
    bool prepareToPlay() override { calls.push_back("prepare"); return true; }
    bool play() override;
    void stop() override { calls.push_back("stop"); playing = false; }
    bool isPlaying() const override { return playing; }

    // Reports a real player would send.
    void finish(bool successfully);
    void decodeError(const std::string& what = "decode error");
    void beginInterruption();
    void endInterruption();

    platform::Url url;
    platform::AudioPlayerDelegate* delegate = nullptr;
    float volume = -1.0f;
    bool playing = false;
    bool playStarts = true; // play() makes it sound
    std::vector<std::string> calls;
    FakeAudioPlayer** slot = nullptr; // the factory's entry, cleared on destruction
};

class FakeAudioPlayerFactory : public platform::AudioPlayerFactory {
public:
    std::unique_ptr<platform::AudioPlayer> createPlayer(const platform::Url& url, platform::Error* error) override;

    // Paths (url.path()) that fail to open, with the error's description.
    std::map<std::string, std::string> failures;
    // Every player made, in order; entries become null once the player is destroyed.
    std::deque<FakeAudioPlayer*> made;
    std::vector<std::string> openedPaths;
    bool nextPlayStarts = true;
    FakeAudioPlayer* last() const { return made.empty() ? nullptr : made.back(); }
};

// ---- recorder --------------------------------------------------------------

class FakeAudioRecorder : public platform::AudioRecorder {
public:
    FakeAudioRecorder(platform::Url url, platform::RecordSettings settings)
        : url(std::move(url)), settings(settings) {}
    ~FakeAudioRecorder() override;

    void setDelegate(platform::AudioRecorderDelegate* d) override { delegate = d; }
    bool prepareToRecord() override;
    bool record() override;
    void stop() override;
    bool isRecording() const override { return recording; }
    int64_t framesRecorded() const override { return frames; }
    bool deleteRecording() override;
    bool flush(platform::Error*) override
    {
        calls.push_back("flush");
        return true;
    }
    platform::Error failure() const override { return platform::Error {failureText}; }

    // Delivers the end report that stop() scheduled (as a real recorder does later).
    void deliverFinish(bool successfully = true);
    void encodeError(const std::string& what = "disk full");
    // The input goes away mid-take: the take ends unsuccessfully.
    void loseInput(const std::string& why);
    // The input delivers again; the delegate may destroy this recorder meanwhile.
    void inputReturns();

    platform::Url url;
    platform::RecordSettings settings;
    platform::AudioRecorderDelegate* delegate = nullptr;
    bool recording = false;
    bool recordStarts = true;
    bool finishPending = false;
    int64_t frames = 0;      // set to 1 when a take starts: takes have sound unless a test says not
    std::string failureText; // what failure() says
    std::vector<std::string> calls;
    FakeAudioRecorder** slot = nullptr; // the factory's entry, cleared on destruction
};

class FakeAudioRecorderFactory : public platform::AudioRecorderFactory {
public:
    std::unique_ptr<platform::AudioRecorder> createRecorder(const platform::Url& url,
                                                            const platform::RecordSettings& settings,
                                                            platform::Error* error) override;
    std::string failWith; // non-empty: creation fails with this description
    bool nextRecordStarts = true;
    std::string nextFailure = "no input"; // what a recorder that does not start gives as the reason
    // Every recorder made, in order; entries become null once the recorder is destroyed.
    std::deque<FakeAudioRecorder*> made;
    std::vector<std::string> urls;
    FakeAudioRecorder* last() const { return made.empty() ? nullptr : made.back(); }
};

// ---- session, files, resources, clock, application --------------------------

class FakeAudioSession : public platform::AudioSession {
public:
    bool setCategory(platform::AudioSessionCategory c) override { calls.push_back(c == platform::AudioSessionCategory::Playback ? "category:playback" : c == platform::AudioSessionCategory::PlayAndRecord ? "category:playandrecord" : "category:ambient"); return true; }
    bool setActive(bool a) override { calls.push_back(a ? "active:yes" : "active:no"); return true; }
    std::vector<std::string> calls;
};

// A real folder under the system's temporary directory, removed with the fake.
class FakeFileManager : public platform::FileManager {
public:
    FakeFileManager();
    ~FakeFileManager() override;

    std::string documentsDirectory() override { return docs.string(); }
    bool contentsOfDirectoryAtPath(const std::string& path, std::vector<std::string>* names,
                                   platform::Error* error) override;
    bool fileExistsAtPath(const std::string& path) override;
    bool isDeletableFileAtPath(const std::string& path) override;
    bool removeItemAtPath(const std::string& path, platform::Error* error) override;

    // Makes a file of that name in the documents folder.
    void touch(const std::string& name, const std::string& content = "RIFF");
    bool has(const std::string& name) const;

    std::filesystem::path root;
    std::filesystem::path docs;
    bool listingFails = false;
    bool removalFails = false;
    std::vector<std::string> notDeletable; // paths answered "not deletable"
    std::vector<std::string> removed;
    bool entriesOfDirectoryAtPath(const std::string& path, std::vector<platform::DirectoryEntry>* entries,
                                  platform::Error* error) override;
    platform::EntryKind kindOfItemAtPath(const std::string& path) override;
};

// A Trash in a folder beside the fake documents folder: files/ holds what was
// moved there, by name (".2", ".3" before the extension on a clash).
class FakeTrash : public platform::Trash {
public:
    explicit FakeTrash(const std::filesystem::path& folder) : folder(folder) {}
    bool trashItemAtPath(const std::string& path, std::string* trashedPath, platform::Error* error) override;
    bool restoreItem(const std::string& trashedPath, const std::string& originalPath, platform::Error* error) override;

    std::filesystem::path folder;
    bool unavailable = false; // no Trash can take anything
};

class FakeResources : public platform::Resources {
public:
    std::vector<std::string> pathsForResourcesOfType(const std::string& type, const std::string& directory) override
    {
        ++listings;
        lastType = type;
        lastDirectory = directory;
        return samples;
    }
    std::string pathForResource(const std::string& name) override { return name; }
    std::vector<std::string> samples;
    int listings = 0;
    std::string lastType, lastDirectory;
};

class FakeClock : public platform::Clock {
public:
    std::string stringFromNow(const std::string& pattern) override
    {
        lastPattern = pattern;
        if (!sequence.empty()) {
            now = sequence.front();
            sequence.pop_front();
        }
        return now;
    }
    std::string stringFromSecondsAgo(const std::string& pattern, double ago) override
    {
        secondsAgo.push_back(ago);
        return stringFromNow(pattern);
    }
    std::string now = "2015_03_07_14_05_09";
    std::vector<double> secondsAgo; // of each stringFromSecondsAgo() call
    std::deque<std::string> sequence; // consumed first, one per call
    std::string lastPattern;
};

class FakeApplication : public platform::Application {
public:
    int beginBackgroundTask() override { return ++backgroundTasks; }
    bool openURL(const std::string& address) override { opened.push_back(address); return true; }
    void setIdleTimerDisabled(bool d) override { idleTimerDisabled = d; }
    int backgroundTasks = 0;
    std::vector<std::string> opened;
    bool idleTimerDisabled = false;
};

// ---- log and randomness ---------------------------------------------------------

// Captures every log line written while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::vector<std::string> lines;
    bool contains(const std::string& text) const;   // a line containing text
    int count(const std::string& text) const;        // lines containing text
    void clear() { lines.clear(); }

private:
    platform::LogSink previous_;
};

// Answers arc4random() from a script, then from a fixed fallback.
class ScriptedRandom {
public:
    ScriptedRandom();
    ~ScriptedRandom();
    std::deque<uint32_t> values;
    uint32_t fallback = 0;
    int draws = 0;

private:
    platform::RandomSource previous_;
};

// ---- microphone as frames ------------------------------------------------------

class FakeAudioInput : public platform::AudioInput {
public:
    FakeAudioInput(int rate, int channels) : rate(rate), channels(channels) {}
    ~FakeAudioInput() override;
    void setDelegate(platform::AudioInputDelegate* d) override { delegate = d; }
    bool start(platform::Error* error) override;
    // Hands over what it holds, then stops (as a real input does).
    void stop() override;
    bool isRunning() const override { return running; }

    // What a real input reports, delivered at once.
    void capture(const int16_t* frames, size_t count);
    void lose(const std::string& why);
    void comeBack();

    int rate;
    int channels;
    std::string startFails; // non-empty: start() fails with this reason
    std::vector<int16_t> held; // captured, not yet handed over: stop() hands it over first
    bool running = false;
    platform::AudioInputDelegate* delegate = nullptr;
    FakeAudioInput** slot = nullptr;
};

class FakeAudioInputFactory : public platform::AudioInputFactory {
public:
    std::unique_ptr<platform::AudioInput> createInput(int sampleRate, int channels) override;
    std::string nextStartFails;
    std::deque<FakeAudioInput*> made; // entries become null once the input is destroyed
    FakeAudioInput* last() const { return made.empty() ? nullptr : made.back(); }
};

// ---- all together -------------------------------------------------------------

struct FakePlatform {
    FakePlatform();
    ~FakePlatform();

    FakeAudioQueueService audioQueue;
    FakeAudioPlayerFactory players;
    FakeAudioRecorderFactory recorders;
    FakeAudioSession session;
    FakeFileManager files;
    FakeTrash trash{files.root / "Trash"};
    FakeResources resources;
    FakeClock clock;
    FakeApplication application;
    FakeTimerService timers;
    FakeMasterFade masterFade;
    FakeAudioInputFactory inputs;
    FakePowerManager power;
    FakeMixTap playedTap;
    // Takes are written for real, into the temporary documents folder.
    platform::sndfile::WavFileWriterFactory writers;

private:
    // Last: the set is installed once every fake exists, and taken out first.
    platform::ScopedServices scope_;
};

} // namespace fakes
