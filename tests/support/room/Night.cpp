// SPDX-License-Identifier: MIT
#include "room/Night.h"

#include "room/MainSound.h"

#include "echo/AlignmentFinder.h"
#include "echo/EchoPath.h"
#include "echo/SpeakerFit.h"
#include "recorder/SoundDetector.h"

#include <algorithm>
#include <cmath>

namespace room {

// Builds the played sound, its echo and the room's floor, all the length of the played sound. It
// then copies the five events into a zeroed track and sums the three tracks into the microphone.
// With the defaults, from 20 and every 20, at 16000 Hz, event k starts at sample (20 + 20k) *
// 16000, so the Door event starts at 1600000.
Night makeNight(const RoomSettings& settings, double seconds, double eventLevelDb, double eventsFrom,
                double eventsEvery)
{
    Night night;
    night.room = settings;
    const int rate = settings.rate;
    const Room room(settings);
    // The played sound takes seed + 100, while the events take seed + 0 to seed + 4, so it gets a
    // different seed from each of them.
    night.played = makeMainSound(seconds, rate, settings.seed + 100);
    night.echo = room.echoOf(night.played);
    night.floor = room.floor(night.played.size());
    // Zeros wherever no event sounds, so the sum for the microphone needs no case for those
    // samples.
    night.events.assign(night.played.size(), 0.0f);
    const EventKind kinds[] = {EventKind::Snore, EventKind::Talk, EventKind::Dog, EventKind::Phone, EventKind::Door};
    for (int k = 0; k < 5; ++k) {
        const auto start = size_t((eventsFrom + eventsEvery * k) * rate);
        const std::vector<float> e = makeEvent(kinds[k], rate, eventLevelDb, settings.seed + uint32_t(k));
        // The first event that would run past the end stops the loop, so no later event is placed
        // either; spans lists only the events actually copied.
        if (start + e.size() > night.events.size())
            break;
        std::copy(e.begin(), e.end(), night.events.begin() + long(start));
        night.spans.push_back({kinds[k], start, e.size()});
    }
    // Each microphone sample is the echo plus the floor plus the events at the same index; all
    // four tracks have the played sound's length.
    night.mic.resize(night.played.size());
    for (size_t i = 0; i < night.mic.size(); ++i)
        night.mic[i] = night.echo[i] + night.floor[i] + night.events[i];
    return night;
}

// Runs in two passes over the night in blocks of 4096. The first feeds the finder the played and
// heard samples side by side and takes its alignment, if any. The second runs the echo path with
// the fitted speaker curve and writes the cleaned output. With no alignment, the path gets a
// default speaker result and no alignment.
Cleaned cancelEcho(const Night& night, echo::CancellerKind kind)
{
    const int rate = night.room.rate;
    Cleaned cleaned;
    echo::AlignmentFinderSettings fs;
    fs.sampleRate = rate;
    echo::AlignmentFinder finder(fs);
    const size_t block = 4096;
    for (size_t at = 0; at < night.mic.size(); at += block) {
        const size_t n = std::min(block, night.mic.size() - at);
        finder.pushReference(night.played.data() + at, n);
        finder.pushMicrophone(night.mic.data() + at, n);
    }
    cleaned.alignment = finder.result();
    if (cleaned.alignment) {
        // The speaker's curve from a minute of the night, past the first seconds.
        echo::SpeakerFitSettings ss;
        ss.sampleRate = rate;
        // The fit skips the first 10 seconds and takes up to 60 seconds after them. For a 30 s
        // night at 16000 Hz, from is 160000 and length is 320000, i.e. 20 s. A night shorter than
        // 10 s gives length 0.
        const size_t from = std::min(night.mic.size(), size_t(10 * rate));
        const size_t length = std::min(night.mic.size() - from, size_t(60 * rate));
        cleaned.speaker = echo::SpeakerFit(ss).fit(night.mic.data() + from, length, int64_t(from), night.played.data(),
                                                   night.played.size(), 0, *cleaned.alignment);
    }
    echo::EchoPathSettings ps;
    ps.sampleRate = rate;
    ps.referenceRate = rate;
    ps.channels = 1;
    ps.kind = kind;
    ps.speaker = cleaned.speaker.curve;
    auto path = echo::EchoPath::create(ps);
    if (cleaned.alignment)
        path->setAlignment(*cleaned.alignment);
    // Room for process and finish to write up to one frame more than the input; the buffer is cut
    // to what was written at the end.
    cleaned.out.resize(night.mic.size() + path->frameSize());
    size_t written = 0;
    // The played sound runs ahead of the microphone by the history the path keeps.
    size_t pushed = 0;
    for (size_t at = 0; at < night.mic.size(); at += block) {
        const size_t n = std::min(block, night.mic.size() - at);
        // Reference is pushed up to one second past the end of the current block, clamped to the
        // played length. pushed remembers how far it got, so each sample goes in once, stamped
        // with its own index. At 16000 Hz the first block pushes 0 to 20096, and each later block
        // adds 4096.
        const size_t until = std::min(night.played.size(), at + n + size_t(rate));
        if (until > pushed) {
            path->pushReference(night.played.data() + pushed, until - pushed, int64_t(pushed));
            pushed = until;
        }
        // process returns how many cleaned samples it wrote; they are appended at written.
        written += path->process(night.mic.data() + at, n, cleaned.out.data() + written);
    }
    // finish writes out what the path still holds; the output then shrinks to the count actually
    // written.
    written += path->finish(cleaned.out.data() + written);
    cleaned.out.resize(written);
    cleaned.cancelledFrames = path->cancelledFrames();
    return cleaned;
}

namespace {

// True when i lies within one second (rate samples) before an event's start or after its end. The
// test is written as i + margin >= start so the unsigned start never has the margin subtracted. At
// 16000 Hz, for a span at 320000 of length 32000, samples 304000 to 367999 count as near.
bool nearEvent(const Night& night, size_t i)
{
    const auto margin = size_t(night.room.rate);
    for (const EventSpan& s : night.spans)
        if (i + margin >= s.start && i < s.start + s.length + margin)
            return true;
    return false;
}

// Sum of squares (energy, not mean power) over [from, from + length), stopping at the end of x.
double power(const std::vector<float>& x, size_t from, size_t length)
{
    double sum = 0;
    for (size_t i = from; i < from + length && i < x.size(); ++i)
        sum += double(x[i]) * x[i];
    return sum;
}

} // namespace

// Energy of the echo alone against the energy left in the cleaned signal, over the samples from
// fromSeconds that both tracks hold and that are not near an event. Before 1.0 and after 0.01 give
// 20 dB. The 1e-30 floors keep an empty or silent sum from reaching log10 of zero.
double erleDb(const Night& night, const std::vector<float>& cleaned, double fromSeconds)
{
    double before = 0, after = 0;
    for (size_t i = size_t(fromSeconds * night.room.rate); i < cleaned.size() && i < night.mic.size(); ++i) {
        if (nearEvent(night, i))
            continue;
        before += double(night.echo[i]) * night.echo[i];
        after += double(cleaned[i]) * cleaned[i];
    }
    return 10.0 * std::log10(std::max(before, 1e-30) / std::max(after, 1e-30));
}

namespace {

// Keeps only finished takes; the begin and frame callbacks do nothing.
class TakeList : public SoundDetectorDelegate {
public:
    void detectorTakeBegan(int64_t, bool) override {}
    void detectorTakeFrames(const int16_t*, size_t) override {}
    void detectorTakeEnded(const DetectedTake& take) override { takes.push_back(take); }
    std::vector<DetectedTake> takes;
};

} // namespace

// Resamples the signal to 8000 Hz and turns it into 16-bit stereo, then feeds the detector 800
// frames (0.1 s) at a time. Takes are matched to events in seconds, since they are counted at
// different rates. Each event's level change compares the signal with the dry event over the
// event's own samples, at the night's rate. worstChangeDb keeps the signed change with the largest
// magnitude, the earlier one on a tie.
Score score(const Night& night, const std::vector<float>& signal, double thresholdDb)
{
    Score result;
    const int rate = night.room.rate;
    // The detector hears 8 kHz stereo, as LISTEN and detect do.
    constexpr int kRate = 8000;
    const std::vector<int16_t> stereo = stereo16(resampled(signal, rate, kRate));
    const size_t frames = stereo.size() / 2;
    SoundDetectorSettings settings;
    settings.sampleRate = kRate;
    settings.channels = 2;
    settings.thresholdDb = thresholdDb;
    TakeList list;
    SoundDetector detector(settings, &list);
    for (size_t at = 0; at < frames; at += 800)
        detector.process(stereo.data() + 2 * at, std::min<size_t>(800, frames - at));
    detector.finish();

    std::vector<bool> covered(night.spans.size(), false);
    for (const DetectedTake& t : list.takes) {
        const double from = double(t.startFrame) / kRate;
        const double to = double(t.startFrame + t.frames) / kRate;
        bool any = false;
        for (size_t e = 0; e < night.spans.size(); ++e) {
            const double es = double(night.spans[e].start) / rate;
            const double ee = es + double(night.spans[e].length) / rate;
            // Strict overlap: a take from 19.5 to 21.0 s covers an event from 20.0 to 20.8 s, but
            // a take ending exactly at an event's start does not. One take may cover several
            // events and still counts once as found for each.
            if (from < ee && to > es) {
                covered[e] = true;
                any = true;
            }
        }
        if (!any)
            ++result.extra;
    }
    for (size_t e = 0; e < night.spans.size(); ++e) {
        if (covered[e])
            ++result.found;
        const EventSpan& s = night.spans[e];
        const double dry = power(night.events, s.start, s.length);
        const double wet = power(signal, s.start, s.length);
        // A wet energy half the dry one gives about -3.01 dB; 0 dB means the event came through at
        // its level.
        const double change = 10.0 * std::log10(std::max(wet, 1e-30) / std::max(dry, 1e-30));
        result.changes.push_back(change);
        if (std::abs(change) > std::abs(result.worstChangeDb))
            result.worstChangeDb = change;
    }
    return result;
}

} // namespace room
