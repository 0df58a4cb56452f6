// SPDX-License-Identifier: MIT
#include "FakePlatform.h"

#include <algorithm>
#include <fstream>
#include <unistd.h>

namespace fakes {

using namespace platform;

// ---- audio queue -----------------------------------------------------------

OSStatus FakeAudioQueueService::newOutput(const AudioStreamBasicDescription& format, AudioQueueOutputCallback callback,
                                          void* userData, AudioQueueRef* outQueue)
{
    // Each call appends its name to calls, so a test can check the order of calls; a nonzero
    // newOutputStatus fails before any queue is made, and *outQueue is then left unwritten.
    calls.push_back("new");
    if (newOutputStatus != 0)
        return newOutputStatus;
    // The queue's own address serves as its AudioQueueRef; queues_ keeps owning it after dispose,
    // so find still matches that ref and callers see it as disposed.
    auto q = std::make_unique<Queue>();
    q->format = format;
    q->callback = callback;
    q->userData = userData;
    *outQueue = reinterpret_cast<AudioQueueRef>(q.get());
    queues_.push_back(std::move(q));
    return 0;
}

// Looks a ref up by comparing it with the address of each queue made here, and gives nullptr for
// any ref this service never made.
FakeAudioQueueService::Queue* FakeAudioQueueService::find(AudioQueueRef ref) const
{
    for (auto& q : queues_)
        if (reinterpret_cast<AudioQueueRef>(q.get()) == ref)
            return q.get();
    return nullptr;
}

OSStatus FakeAudioQueueService::allocateBuffer(AudioQueueRef ref, uint32_t byteCapacity, AudioQueueBufferRef* out)
{
    calls.push_back("alloc");
    // allocations_ counts every attempt, failed ones included, and the post-increment makes the
    // first attempt number 0: with failAllocationNumber 2, the third call returns allocationStatus
    // and all later ones go on as usual.
    if (allocations_++ == failAllocationNumber)
        return allocationStatus;
    Queue* q = find(ref);
    if (!q || q->disposed)
        return -1;
    auto b = std::make_unique<AudioQueueBuffer>();
    // The memory is counted in floats, byteCapacity / 4 rounded down plus one, so it always covers
    // the bytes asked for: 1001 bytes gives 251 floats, which is 1004 bytes.
    q->memory.push_back(std::make_unique<float[]>(byteCapacity / 4 + 1));
    b->mAudioData = q->memory.back().get();
    b->mAudioDataBytesCapacity = byteCapacity;
    *out = b.get();
    // The queue owns both the buffer and its memory, and dispose frees neither, so the ref
    // returned here stays usable for as long as the service lives.
    q->buffers.push_back(std::move(b));
    return 0;
}

OSStatus FakeAudioQueueService::enqueueBuffer(AudioQueueRef ref, AudioQueueBufferRef buffer)
{
    calls.push_back("enqueue");
    Queue* q = find(ref);
    if (!q || q->disposed)
        return -1;
    // Buffers can be enqueued before start; enqueued is first in, first out, and playOne hands
    // them back in that order.
    q->enqueued.push_back(buffer);
    return 0;
}

OSStatus FakeAudioQueueService::start(AudioQueueRef ref)
{
    calls.push_back("start");
    Queue* q = find(ref);
    if (!q || q->disposed)
        return -1;
    // startStatus is checked only once the ref is known, and a failed start leaves started false,
    // so playOne passes over this queue.
    if (startStatus != 0)
        return startStatus;
    q->started = true;
    return 0;
}

OSStatus FakeAudioQueueService::dispose(AudioQueueRef ref, bool)
{
    calls.push_back("dispose");
    Queue* q = find(ref);
    if (!q || q->disposed)
        return -1;
    // Clearing the pending buffers means playOne never calls back into a disposed queue; a second
    // dispose of the same ref returns -1, and the bool argument is ignored.
    q->disposed = true;
    q->enqueued.clear();
    return 0;
}

FakeAudioQueueService::Queue* FakeAudioQueueService::lastQueue()
{
    // The newest queue made, whether or not it has been disposed since.
    return queues_.empty() ? nullptr : queues_.back().get();
}

int FakeAudioQueueService::liveQueues() const
{
    return static_cast<int>(std::count_if(queues_.begin(), queues_.end(), [](auto& q) { return !q->disposed; }));
}

// Walks the queues in the order they were made and serves only the first one that is started, not
// disposed and holding a buffer; the buffer is popped before the callback, so the callback may
// enqueue it again. Returns false when nothing anywhere is pending.
bool FakeAudioQueueService::playOne()
{
    for (auto& q : queues_) {
        if (q->disposed || !q->started || q->enqueued.empty())
            continue;
        AudioQueueBufferRef b = q->enqueued.front();
        q->enqueued.pop_front();
        q->callback(q->userData, reinterpret_cast<AudioQueueRef>(q.get()), b);
        return true;
    }
    return false;
}

bool FakeAudioQueueService::isDisposed(AudioQueueRef ref) const
{
    // A ref this service never made counts as disposed.
    Queue* q = find(ref);
    return !q || q->disposed;
}

// ---- players ---------------------------------------------------------------

FakeAudioPlayer::~FakeAudioPlayer()
{
    // slot points at this player's entry in the factory's made list; clearing it lets a test see
    // that the player has been destroyed.
    if (slot)
        *slot = nullptr;
}

bool FakeAudioPlayer::play()
{
    calls.push_back("play");
    // playStarts decides both what play returns and whether the player counts as playing, so a
    // test can make play fail.
    playing = playStarts;
    return playStarts;
}

void FakeAudioPlayer::finish(bool successfully)
{
    playing = false;
    // playing is cleared before the delegate hears of the finish, so the delegate already sees a
    // stopped player.
    if (delegate)
        delegate->audioPlayerDidFinishPlaying(this, successfully);
}

void FakeAudioPlayer::decodeError(const std::string& what)
{
    playing = false;
    if (delegate)
        delegate->audioPlayerDecodeErrorDidOccur(this, Error{what});
}

void FakeAudioPlayer::beginInterruption()
{
    playing = false;
    if (delegate)
        delegate->audioPlayerBeginInterruption(this);
}

void FakeAudioPlayer::endInterruption()
{
    // Unlike beginInterruption, this leaves playing as it was, and restarting is up to the
    // delegate.
    if (delegate)
        delegate->audioPlayerEndInterruption(this);
}

std::unique_ptr<AudioPlayer> FakeAudioPlayerFactory::createPlayer(const Url& url, Error* error)
{
    // Every requested path is recorded, failing ones too; a path found in failures yields nullptr,
    // with that path's text as the error.
    openedPaths.push_back(url.path());
    auto it = failures.find(url.path());
    if (it != failures.end()) {
        if (error)
            error->localizedDescription = it->second;
        return nullptr;
    }
    auto p = std::make_unique<FakeAudioPlayer>(url);
    // nextPlayStarts is copied when the player is made, so changing it later only affects players
    // made after that.
    p->playStarts = nextPlayStarts;
    made.push_back(p.get());
    p->slot = &made.back();
    return p;
}

// ---- recorder --------------------------------------------------------------

FakeAudioRecorder::~FakeAudioRecorder()
{
    if (slot)
        *slot = nullptr;
}

bool FakeAudioRecorder::prepareToRecord()
{
    calls.push_back("prepare");
    return true;
}

bool FakeAudioRecorder::record()
{
    calls.push_back("record");
    recording = recordStarts;
    // frames becomes 1 only when recording really starts.
    frames = recordStarts ? 1 : 0;
    return recordStarts;
}

bool FakeAudioRecorder::deleteRecording()
{
    calls.push_back("delete");
    recording = false;
    return true;
}

void FakeAudioRecorder::loseInput(const std::string& why)
{
    // Losing the input reports an unsuccessful finish at once, unlike stop, whose finish waits for
    // deliverFinish.
    recording = false;
    failureText = why;
    if (delegate)
        delegate->audioRecorderDidFinishRecording(this, false);
}

void FakeAudioRecorder::inputReturns()
{
    if (delegate)
        delegate->audioRecorderInputDidReturn(this); // may destroy this: nothing after it
}

void FakeAudioRecorder::stop()
{
    calls.push_back("stop");
    // A finish is owed only if the recorder was recording; it reaches the delegate when the test
    // calls deliverFinish, so the test decides when that happens.
    if (recording)
        finishPending = true;
    recording = false;
}

void FakeAudioRecorder::deliverFinish(bool successfully)
{
    finishPending = false;
    if (delegate)
        delegate->audioRecorderDidFinishRecording(this, successfully);
}

void FakeAudioRecorder::encodeError(const std::string& what)
{
    recording = false;
    if (delegate)
        delegate->audioRecorderEncodeErrorDidOccur(this, Error{what});
}

std::unique_ptr<AudioRecorder> FakeAudioRecorderFactory::createRecorder(const Url& url, const RecordSettings& settings,
                                                                        Error* error)
{
    urls.push_back(url.absoluteString());
    // While failWith is non-empty, every creation fails.
    if (!failWith.empty()) {
        if (error)
            error->localizedDescription = failWith;
        return nullptr;
    }
    auto r = std::make_unique<FakeAudioRecorder>(url, settings);
    r->recordStarts = nextRecordStarts;
    // The failure text is only given to a recorder whose record call will fail.
    if (!nextRecordStarts)
        r->failureText = nextFailure;
    made.push_back(r.get());
    r->slot = &made.back();
    return r;
}

// ---- files -------------------------------------------------------------------

FakeFileManager::FakeFileManager()
{
    // mkdtemp fills in the XXXXXX of tmpl in place, which gives each fake its own folder with a
    // Documents folder inside it.
    std::string tmpl = (std::filesystem::temp_directory_path() / "noisebed-test-XXXXXX").string();
    root = mkdtemp(tmpl.data());
    docs = root / "Documents";
    std::filesystem::create_directories(docs);
}

FakeFileManager::~FakeFileManager()
{
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing if the folder is already gone.
    std::filesystem::remove_all(root, ec);
}

bool FakeFileManager::contentsOfDirectoryAtPath(const std::string& path, std::vector<std::string>* names,
                                                Error* error)
{
    std::error_code ec;
    std::filesystem::directory_iterator it(path, ec);
    // listingFails forces the failure even for a readable folder; on failure names is left as it
    // was.
    if (listingFails || ec) {
        if (error)
            error->localizedDescription = "The folder couldn't be opened.";
        return false;
    }
    names->clear();
    for (auto& e : it)
        names->push_back(e.path().filename().string());
    return true;
}

bool FakeFileManager::fileExistsAtPath(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

bool FakeFileManager::isDeletableFileAtPath(const std::string& path)
{
    // notDeletable is compared by exact path string; any other path is deletable if it exists.
    if (std::find(notDeletable.begin(), notDeletable.end(), path) != notDeletable.end())
        return false;
    return fileExistsAtPath(path);
}

bool FakeFileManager::removeItemAtPath(const std::string& path, Error* error)
{
    std::error_code ec;
    // std::filesystem::remove returns false for a missing path, which is treated as a failure;
    // removed only records removals that worked.
    if (removalFails || !std::filesystem::remove(path, ec)) {
        if (error)
            error->localizedDescription = "The file couldn't be removed.";
        return false;
    }
    removed.push_back(path);
    return true;
}

bool FakeFileManager::entriesOfDirectoryAtPath(const std::string& path, std::vector<platform::DirectoryEntry>* entries,
                                               Error* error)
{
    std::error_code ec;
    std::filesystem::directory_iterator it(path, ec);
    if (listingFails || ec) {
        if (error)
            error->localizedDescription = "The folder couldn't be opened.";
        return false;
    }
    entries->clear();
    for (auto& e : it) {
        const std::string p = e.path().string();
        std::error_code sizeError;
        // When the size can't be read, as for a folder, the entry gets 0.
        const auto size = std::filesystem::file_size(e.path(), sizeError);
        entries->push_back(platform::DirectoryEntry{e.path().filename().string(), kindOfItemAtPath(p),
                                                    sizeError ? 0 : static_cast<std::int64_t>(size)});
    }
    return true;
}

platform::EntryKind FakeFileManager::kindOfItemAtPath(const std::string& path)
{
    std::error_code ec;
    // symlink_status reports a link as a link and not as what it points to, and the link case is
    // checked before the regular-file case.
    const auto status = std::filesystem::symlink_status(path, ec);
    if (ec || !std::filesystem::exists(status))
        return platform::EntryKind::None;
    if (std::filesystem::is_symlink(status))
        return platform::EntryKind::SymbolicLink;
    if (std::filesystem::is_regular_file(status))
        return platform::EntryKind::RegularFile;
    if (std::filesystem::is_directory(status))
        return platform::EntryKind::Directory;
    return platform::EntryKind::Other;
}

bool FakeTrash::trashItemAtPath(const std::string& path, std::string* trashedPath, Error* error)
{
    std::error_code ec;
    std::filesystem::create_directories(folder / "files", ec);
    const std::filesystem::path from(path);
    std::filesystem::path to = folder / "files" / from.filename();
    // On a clash the number goes before the extension, so a second "a.wav" becomes "a.2.wav" and a
    // third "a.3.wav"; symlink_status makes a dangling link count as taken.
    for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(to, ec)); ++n)
        to = folder / "files" / (from.stem().string() + "." + std::to_string(n) + from.extension().string());
    // unavailable short-circuits the check, so nothing is moved; otherwise the comma runs the
    // rename first and then tests its error.
    if (unavailable || (std::filesystem::rename(from, to, ec), ec)) {
        if (error)
            error->localizedDescription = "There is no Trash here.";
        return false;
    }
    if (trashedPath)
        *trashedPath = to.string();
    return true;
}

bool FakeTrash::restoreItem(const std::string& trashedPath, const std::string& originalPath, Error* error)
{
    std::error_code ec;
    // Refuses to restore over anything already at the original path, a dangling link included.
    if (std::filesystem::exists(std::filesystem::symlink_status(originalPath, ec)) ||
        (std::filesystem::rename(trashedPath, originalPath, ec), ec)) {
        if (error)
            error->localizedDescription = "It could not be put back.";
        return false;
    }
    return true;
}

void FakeFileManager::touch(const std::string& name, const std::string& content)
{
    // Creates the file in Documents, or truncates it, and writes content into it.
    std::ofstream(docs / name) << content;
}

bool FakeFileManager::has(const std::string& name) const
{
    return std::filesystem::exists(docs / name);
}

// ---- log and randomness ---------------------------------------------------------

LogCapture::LogCapture()
{
    // Lines go to this capture until it is destroyed, and the destructor puts back whatever sink
    // was installed before.
    previous_ = setLogSink([this](const std::string& line) { lines.push_back(line); });
}

LogCapture::~LogCapture()
{
    setLogSink(std::move(previous_));
}

bool LogCapture::contains(const std::string& text) const
{
    return count(text) > 0;
}

// Counts the lines that contain text anywhere, not only the lines equal to it.
int LogCapture::count(const std::string& text) const
{
    return static_cast<int>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

ScriptedRandom::ScriptedRandom()
{
    // values are handed out first in, first out, then fallback on every draw after that; draws
    // counts all of them, fallback draws included.
    previous_ = setRandomSource([this] {
        ++draws;
        if (values.empty())
            return fallback;
        uint32_t v = values.front();
        values.pop_front();
        return v;
    });
}

ScriptedRandom::~ScriptedRandom()
{
    setRandomSource(std::move(previous_));
}

// ---- all together -------------------------------------------------------------

FakeAudioInput::~FakeAudioInput()
{
    if (slot)
        *slot = nullptr;
}

bool FakeAudioInput::start(Error* error)
{
    // running is set even when start fails, so a later capture still reaches the delegate.
    running = true;
    if (startFails.empty())
        return true;
    if (error)
        error->localizedDescription = startFails;
    return false;
}

void FakeAudioInput::stop()
{
    // Held samples are flushed as one last capture while running is still true, because capture
    // delivers nothing once it is false; swapping first empties held before the delegate runs. 800
    // held samples in stereo make 400 frames.
    std::vector<int16_t> last;
    last.swap(held);
    if (!last.empty())
        capture(last.data(), last.size() / size_t(channels));
    running = false;
}

void FakeAudioInput::capture(const int16_t* frames, size_t count)
{
    // Like lose and comeBack, capture is silently dropped when there is no delegate or the input
    // isn't running.
    if (delegate && running)
        delegate->audioInputDidCapture(this, frames, count);
}

void FakeAudioInput::lose(const std::string& why)
{
    if (delegate && running)
        delegate->audioInputWasLost(this, Error {why});
}

void FakeAudioInput::comeBack()
{
    if (delegate && running)
        delegate->audioInputDidReturn(this);
}

std::unique_ptr<AudioInput> FakeAudioInputFactory::createInput(int sampleRate, int channels)
{
    auto input = std::make_unique<FakeAudioInput>(sampleRate, channels);
    // An empty nextStartFails makes start succeed; otherwise start fails with that text.
    input->startFails = nextStartFails;
    made.push_back(input.get());
    input->slot = &made.back();
    return input;
}

FakePlatform::FakePlatform()
    : scope_([this] {
        // The first ten services are filled in by position and the rest by name; each one points
        // at a member of this FakePlatform.
        Services s {&audioQueue, &players, &recorders, &session, &files, &resources, &clock, &application, &timers,
                    &masterFade};
        s.inputs = &inputs;
        s.writers = &writers;
        s.trash = &trash;
        s.power = &power;
        s.playedTap = &playedTap;
        return s;
    }())
{
}

FakePlatform::~FakePlatform() = default;

} // namespace fakes
