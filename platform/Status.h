// SPDX-License-Identifier: MIT
#pragma once
// The status codes the audio-queue services answer with, in one place so that no
// backend returns a bare number. 0 is success; the rest are failures the noise
// stream logs with their number ("AudioQueueNewOutput returned %d").
#include "platform/AudioQueue.h"

namespace platform {

constexpr OSStatus kStatusOk = 0;
// No sound server or no output device could be opened.
constexpr OSStatus kStatusNoOutputDevice = -1;
// The stream format is not one the backend plays.
constexpr OSStatus kStatusUnsupportedFormat = -2;
// The queue is not (or no longer) one of this service's.
constexpr OSStatus kStatusInvalidQueue = -3;
// The buffer is not one of the queue's.
constexpr OSStatus kStatusInvalidBuffer = -4;
// The output refused to start.
constexpr OSStatus kStatusCannotStart = -5;
// A parameter the service cannot take (the classic audio-queue "parameter error").
constexpr OSStatus kStatusInvalidParameter = -50;

} // namespace platform
