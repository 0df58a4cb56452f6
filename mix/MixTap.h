// SPDX-License-Identifier: MIT
#pragma once
// Where the reference tap is subscribed to: the mix that feeds the sound
// server (the desktop's output) or a mix of its own (a test). Main thread only;
// listeners are not owned and must leave before they are destroyed.
namespace mix {

class MixListener;

class MixTap {
public:
    virtual ~MixTap() = default;
    virtual void addListener(MixListener* listener) = 0;
    virtual void removeListener(MixListener* listener) = 0;
};

} // namespace mix
