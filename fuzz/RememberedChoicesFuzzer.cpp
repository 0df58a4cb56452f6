// SPDX-License-Identifier: MIT
// Any bytes as the remembered-choices file. Loading gives values in their
// ranges (a damaged file gives the defaults), and what is loaded, saved again
// and loaded back is the same. A file of any size costs a bounded heap.
#include "fuzz/Fault.h"
#include "fuzz/HeapBound.h"
#include "app/RememberedChoices.h"
#include "fuzz/ScratchFolder.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fault(const char* what)
{
    fuzz::HeapBound::stop();
    fuzz::fault(std::string("RememberedChoices: ") + what);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz::ScratchFolder::write("noisebed.conf", data, size);
    fuzz::HeapBound heap("RememberedChoices", size_t(4) << 20);
    const RememberedChoices loaded = RememberedChoices::load(path);
    if (!std::isfinite(loaded.balance) || loaded.balance < -1.0f || loaded.balance > 1.0f)
        fault("a balance outside -1..1");
    if (loaded.sleepTimer < std::chrono::seconds(0) || loaded.sleepTimer > std::chrono::hours(24))
        fault("a sleep timer outside 0..24 h");
    if (loaded.fade < std::chrono::seconds(0) || loaded.fade > std::chrono::minutes(10))
        fault("a fade outside 0..10 min");
    const std::string again = fuzz::ScratchFolder::path() + "/saved/noisebed.conf";
    if (!loaded.save(again))
        fault("the loaded choices cannot be saved");
    if (!(RememberedChoices::load(again) == loaded))
        fault("saved choices load back different");
    return 0;
}
