// SPDX-License-Identifier: MIT
#pragma once
// Makes the desktop's microphone recorders, refusing settings it cannot record
// and a file whose folder does not exist, with an error that says which.
#include "platform/AudioRecorder.h"

namespace platform::qt {

class QtAudioRecorderFactory : public platform::AudioRecorderFactory {
public:
    // Makes a write past the file-size limit fail with EFBIG instead of the
    // default SIGXFSZ, which would kill the process mid-take.
    QtAudioRecorderFactory();

    std::unique_ptr<platform::AudioRecorder> createRecorder(const platform::Url& url,
                                                            const platform::RecordSettings& settings,
                                                            platform::Error* error) override;
};

} // namespace platform::qt
