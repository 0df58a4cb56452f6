// SPDX-License-Identifier: MIT
#pragma once
// A render has no microphone: every recorder asked for is refused with an error
// that says so, instead of a missing factory the engines would have to test for.
#include "platform/AudioRecorder.h"

namespace platform::offline {

class OfflineRecorderFactory : public platform::AudioRecorderFactory {
public:
    std::unique_ptr<platform::AudioRecorder> createRecorder(const platform::Url&, const platform::RecordSettings&,
                                                            platform::Error* error) override
    {
        if (error)
            error->localizedDescription = "Nothing can be recorded while rendering to a file.";
        return nullptr;
    }
};

} // namespace platform::offline
