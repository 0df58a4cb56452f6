// SPDX-License-Identifier: MIT
#include "platform/qt/QtAudioRecorderFactory.h"

#include "platform/AudioQueue.h"
#include "platform/FileName.h"
#include "platform/qt/QtAudioRecorder.h"

#include <csignal>
#include <sys/stat.h>

namespace platform::qt {

// Runs on every factory made. The setting covers the whole process, so every write anywhere in it
// gets EFBIG rather than the signal, and nothing shown here restores the default.
QtAudioRecorderFactory::QtAudioRecorderFactory()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

std::unique_ptr<platform::AudioRecorder> QtAudioRecorderFactory::createRecorder(
    const platform::Url& url, const platform::RecordSettings& settings, platform::Error* error)
{
    // Sets error only when the caller passed one and always yields null, so each refusal below is
    // a single return.
    auto fail = [error](std::string text) -> std::unique_ptr<platform::AudioRecorder> {
        if (error)
            error->localizedDescription = std::move(text);
        return nullptr;
    };
    // Only the format the recorder's Int16 WAV writer takes is accepted.
    if (settings.formatID != platform::kAudioFormatLinearPCM || settings.linearPCMIsFloat
        || settings.linearPCMIsBigEndian || settings.linearPCMBitDepth != 16)
        return fail("Only 16-bit little-endian integer linear PCM can be recorded.");
    if (settings.numberOfChannels < 1 || settings.numberOfChannels > 2)
        return fail("Only mono or stereo can be recorded, not " + std::to_string(settings.numberOfChannels)
                    + " channels.");
    // The rate must be a whole number of Hz from 8000 to 192000: 44100 passes, while 44100.5 fails
    // because the int cast drops the .5. The range test runs first, so the cast only sees values
    // that fit in an int.
    if (settings.sampleRate < 8000 || settings.sampleRate > 192000
        || settings.sampleRate != static_cast<double>(static_cast<int>(settings.sampleRate)))
        return fail("A sample rate of " + std::to_string(settings.sampleRate) + " Hz cannot be recorded.");
    if (url.isEmpty())
        return fail("No file was named to record into.");
    const std::string path = url.path();
    const size_t slash = path.find_last_of('/');
    // "take.wav" gives ".", "/take.wav" gives "/", "/a/b.wav" gives "/a".
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    struct stat st {};
    // Only the folder is checked, because the recorder creates the file itself later. stat follows
    // links, so a link to a folder passes.
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return fail("The folder of \"" + platform::baseName(path) + "\" does not exist.");
    return std::make_unique<QtAudioRecorder>(path, settings);
}

} // namespace platform::qt
