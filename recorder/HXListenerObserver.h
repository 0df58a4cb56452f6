// SPDX-License-Identifier: MIT
#pragma once
// Who else follows a night of LISTEN besides the listener's delegate: the
// level the detector measures as it is heard and the takes as they are
// complete, for a record of the whole night (NightJournal). Called on the main
// thread from inside the listener's work, so an observer does little and
// never calls the listener back.
#include "recorder/EventTakeWriter.h"

class HXListenerObserver {
public:
    virtual ~HXListenerObserver() = default;
    // LISTEN was switched on.
    virtual void listenerSessionBegan() = 0;
    // One measured window of about 100 ms, just heard: its level and the floor, in dBFS.
    virtual void listenerMeasured(float levelDb, float floorDb) = 0;
    // A take is complete in the store; its first frame was heard secondsAgo seconds ago.
    virtual void listenerTookTake(const WrittenTake& take, double secondsAgo) = 0;
    // LISTEN was switched off.
    virtual void listenerSessionEnded() = 0;
};
