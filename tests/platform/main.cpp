// SPDX-License-Identifier: MIT
// The platform tests' entry point. Besides running the tests, the binary has
// two child modes the integration tests spawn, since what they check only
// shows once a process dies or meets a resource limit:
//   --record-child PATH          records the default input into PATH until killed
//   --record-limit PATH BYTES    records under a file-size limit of BYTES and
//                                prints what the recorder reported
#include "platform/AudioQueue.h"
#include "platform/qt/QtAudioRecorder.h"
#include "platform/qt/QtAudioRecorderFactory.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include "platform/ProcessExit.h"

using namespace platform::qt;

namespace {

class ChildDelegate : public platform::AudioRecorderDelegate {
public:
    platform::AudioRecorder* recorder = nullptr;
    void audioRecorderDidFinishRecording(platform::AudioRecorder*, bool ok) override
    {
        std::printf("finished: %d\n", ok ? 1 : 0);
        std::fflush(stdout);
        QCoreApplication::exit(4);
    }
    void audioRecorderEncodeErrorDidOccur(platform::AudioRecorder*, const platform::Error& error) override
    {
        std::printf("encode-error: %s\nrecording: %d\n", error.localizedDescription.c_str(),
                    recorder->isRecording() ? 1 : 0);
        std::fflush(stdout);
        QCoreApplication::exit(0);
    }
};

int recordChild(const std::string& path, long long limitBytes)
{
    if (limitBytes > 0) {
        rlimit limit { static_cast<rlim_t>(limitBytes), static_cast<rlim_t>(limitBytes) };
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 5;
    }
    QtAudioRecorderFactory factory;
    platform::RecordSettings settings;
    settings.formatID = platform::kAudioFormatLinearPCM;
    settings.sampleRate = 8000;
    settings.numberOfChannels = 2;
    settings.linearPCMBitDepth = 16;
    platform::Error error;
    auto recorder = factory.createRecorder(platform::Url::fileURLWithPath(path), settings, &error);
    if (!recorder) {
        std::fprintf(stderr, "%s\n", error.localizedDescription.c_str());
        return 2;
    }
    ChildDelegate delegate;
    delegate.recorder = recorder.get();
    recorder->setDelegate(&delegate);
    recorder->prepareToRecord();
    if (!recorder->record() || !recorder->isRecording())
        return 6;
    std::printf("recording\n");
    std::fflush(stdout);
    // Bounded even when nothing happens: the parent never waits on a stuck child.
    QTimer::singleShot(limitBytes > 0 ? 10000 : 20000, [] { QCoreApplication::exit(3); });
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc >= 3 && std::string(argv[1]) == "--record-child")
        return recordChild(argv[2], 0);
    if (argc >= 4 && std::string(argv[1]) == "--record-limit")
        return recordChild(argv[2], std::atoll(argv[3]));
    ::testing::InitGoogleTest(&argc, argv);
    leaveProcess(RUN_ALL_TESTS());
}
