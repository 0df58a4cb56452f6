// SPDX-License-Identifier: MIT
#include "noise/NoiseGenerator.h"

#include "platform/Log.h"
#include "platform/Random.h"
#include "platform/Services.h"

#include <algorithm>
#include <bit>
#include <cmath>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

using namespace platform;

namespace {

constexpr uint32_t kLcgMultiplier = 196314165u;
constexpr uint32_t kLcgIncrement = 907633515u;

constexpr uint32_t kBufferBytes = 16384; // 4096 frames, about 93 ms
constexpr double kDefaultVolume = 0.33;
constexpr float kTwoToMinus31 = 4.656612873077393e-10f; // 2^-31, exact

// The LCG advanced by `lanes` steps at once: state(i + lanes) = a * state(i) + c.
// Producing a block of states as `lanes` independent chains lets the compiler run
// them side by side in vector registers instead of waiting on one multiply-add chain.
constexpr uint32_t kLanes = 8;
struct Jump {
    uint32_t a, c;
};
constexpr Jump jumpAhead(uint32_t steps)
{
    uint32_t a = 1, c = 0;
    for (uint32_t i = 0; i < steps; ++i) {
        a *= kLcgMultiplier;
        c = c * kLcgMultiplier + kLcgIncrement;
    }
    return {a, c};
}
constexpr Jump kJump = jumpAhead(kLanes);

inline uint32_t lcgNext(uint32_t s)
{
    return s * kLcgMultiplier + kLcgIncrement;
}

// Writes the kBlock states that follow s into out (out[0] is one step after s).
constexpr uint32_t kBlock = 256;
inline void lcgBlock(uint32_t s, uint32_t* __restrict out)
{
    for (uint32_t i = 0; i < kLanes; ++i)
        out[i] = s = lcgNext(s);
    for (uint32_t i = kLanes; i < kBlock; ++i)
        out[i] = out[i - kLanes] * kJump.a + kJump.c;
}

// The two's complement reading of a state, as every generator below uses it.
inline int32_t asSigned(uint32_t s)
{
    return static_cast<int32_t>(s);
}

} // namespace

NoiseGenerator::NoiseGenerator()
{
    initRandomEnv(5);
    samplesCounter = 0;
    noiseRandomState = platform::arc4random() << 3;
    nextNoiseTypeChange = 8192 + (platform::arc4random() & 0x1FFFF);
}

NoiseGenerator::~NoiseGenerator()
{
    stopAudio();
}

void NoiseGenerator::initRandomEnv(int32_t rows)
{
    // The rows array holds 32 entries; a larger count would write past it.
    const int32_t n = std::clamp<int32_t>(rows, 0, 32);
    _pinkIndex = 0;
    _pinkIndexMask = static_cast<int32_t>(n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1u);
    _type = 0;
    _volume = kDefaultVolume;
    // The divisor is (n + 1) * 2^29 taken modulo 2^32 (for 5 rows: -2^30, so the pink
    // value comes out with its sign turned over, which noise does not mind). Where the
    // wrap gives 0 (7, 15, 23 and 31 rows) the unwrapped divisor is used instead of
    // dividing by zero.
    const int32_t wrapped = static_cast<int32_t>(static_cast<uint32_t>(n + 1) << 29);
    const float divisor = wrapped != 0 ? static_cast<float>(wrapped) : static_cast<float>(n + 1) * 536870912.0f;
    _pinkScalar = 1.0f / divisor;
    for (int32_t i = 0; i < n; ++i)
        _pinkRows[i] = 0;
    _pinkRunningSum = 0;
}

bool NoiseGenerator::isPlaying() const
{
    return _isPlaying;
}

void NoiseGenerator::outputCallback(void* userData, AudioQueueRef, AudioQueueBufferRef buffer)
{
    static_cast<NoiseGenerator*>(userData)->_processBuffer(buffer);
}

void NoiseGenerator::startAudio()
{
    if (_isPlaying)
        return;

    AudioStreamBasicDescription format;
    format.mSampleRate = 44100.0;
    format.mFormatID = kAudioFormatLinearPCM;
    format.mFormatFlags = kAudioFormatFlagIsFloat;
    format.mBytesPerPacket = 4;
    format.mFramesPerPacket = 1;
    format.mBytesPerFrame = 4;
    format.mChannelsPerFrame = 1;
    format.mBitsPerChannel = 32;

    _isPlaying = true;
    _audio = services().audioQueue;

    OSStatus status = _audio ? _audio->newOutput(format, &NoiseGenerator::outputCallback, this, &_queue) : -1;
    if (status != 0) {
        NSLog("AudioQueueNewOutput returned %d", status);
        return;
    }
    _queueAlive = true;

    for (auto& buffer : _buffer) {
        status = _audio->allocateBuffer(_queue, kBufferBytes, &buffer);
        if (status != 0) {
            NSLog("AudioQueueAllocateBuffer returned %d", status);
            return;
        }
        _processBuffer(buffer);
    }

    status = _audio->start(_queue);
    if (status != 0)
        NSLog("AudioQueueStart returned %d", status);
}

void NoiseGenerator::stopAudio()
{
    if (!_isPlaying)
        return;
    if (_queueAlive && _audio)
        _audio->dispose(_queue, true);
    _queueAlive = false;
    _isPlaying = false;
}

namespace {

// The pink samples of one block of states; returns how many states it consumed.
// Row 0 (every odd index) lives in a register, the other rows in memory. With a
// scale that is a power of two, gain x (scale x sum) is exactly (gain x scale) x
// sum, which saves a multiply per sample without changing a bit of the result.
template <bool kOneMultiply>
uint32_t pinkBlock(const uint32_t* __restrict states, float* __restrict out, uint32_t n, uint32_t mask,
                   uint32_t& index, int64_t& runningSum, int32_t* __restrict rows, float gain, float scalar)
{
    const float factor = gain * scalar;
    uint32_t used = 0;
    uint32_t idx = index;
    int64_t rowSum = runningSum;
    int32_t row0 = rows[0];
    for (uint32_t i = 0; i < n; ++i) {
        idx = (idx + 1) & mask;
        if (idx & 1u) {
            const int32_t r = asSigned(states[used++]) >> 2;
            rowSum += static_cast<int64_t>(r) - row0;
            row0 = r;
        } else if (idx != 0) {
            const int k = std::countr_zero(idx);
            const int32_t r = asSigned(states[used++]) >> 2;
            rowSum += static_cast<int64_t>(r) - rows[k];
            rows[k] = r;
        }
        const float sum = static_cast<float>(rowSum + (asSigned(states[used++]) >> 2));
        out[i] = kOneMultiply ? factor * sum : gain * (scalar * sum);
    }
    rows[0] = row0;
    index = idx;
    runningSum = rowSum;
    return used;
}

bool scaleIsExact(float gain, float scalar)
{
    int exponent = 0;
    if (!std::isfinite(scalar) || std::frexp(scalar, &exponent) != (scalar < 0 ? -0.5f : 0.5f))
        return false;
    const float factor = gain * scalar;
    return std::isnormal(factor) && factor / scalar == gain;
}

#if defined(__x86_64__) || defined(__i386__)
#define NOISEBED_AVX2_PATHS 1

// Vector paths for white and pink, built for AVX2 inside a build for the plain
// x86-64 baseline and taken only when the processor reports AVX2 (asked at each
// fill, which costs a load). Elsewhere, and for the samples a vector path leaves
// over, the plain loops above run; both give the same bits.

// Whole periods of the five-row pink generator, eight samples to a vector.
//
// With five rows the update pattern repeats every 32 samples (index 1 .. 31, then
// 0): sample t draws its row value at step 2t + 1 from the period's start and its
// extra value at step 2t + 2 (the last sample, at index 0, draws no row and takes
// its extra value at step 63). Every value a sample needs is therefore a state a
// known number of steps ahead, and a state k steps ahead is a_k x s + c_k, so a
// whole period is computed side by side from its start state instead of one draw
// after the other. Each sample's sum is rebuilt from the row values that hold at it
// (rows not yet redrawn in this period keep the value they came in with), which
// equals the running sum whenever that is the sum of the rows, as it always is.
// Rows 2 to 4 change only every fourth sample, so their sum is made once for each
// of the period's eight stretches and spread over the samples by a permute.
//
// Exactness: the rows lie in -2^29 .. 2^29 - 1, so rows 1 to 4 add up in 32 bits
// without wrapping, and so do row 0 and the extra value. Their exact 33-bit total
// is split into a multiple of 256 below 2^32 (exact in float) and a rest in 0 .. 256
// (exact too); adding the two in float rounds the exact total once, as converting
// the 64-bit sum does. The multiplies are the same single-precision ones in the
// same order.
constexpr uint32_t kPinkRows = 5;
constexpr uint32_t kPeriod = 32;
constexpr uint32_t kPeriodSteps = 63;
constexpr uint32_t kStretches = 8; // of rows 2 to 4 being constant
enum PinkDraw { kExtra, kRow0, kRow1, kRow2, kRow3, kRow4, kDraws };

// Steps from the period's start of the draw whose value `which` has at sample t,
// 0 for a row that has not been redrawn yet by then.
constexpr uint32_t pinkStep(int which, uint32_t t)
{
    if (which == kExtra)
        return t + 1 < kPeriod ? 2 * t + 2 : kPeriodSteps;
    const int row = which - kRow0;
    for (uint32_t u = t + 1; u-- > 0;)
        if (u + 1 < kPeriod && std::countr_zero(u + 1) == row)
            return 2 * u + 1;
    return 0;
}

// The stretch sample t lies in: rows 2 to 4 change at samples 3, 7, ... 27.
constexpr uint32_t pinkStretch(uint32_t t)
{
    return std::min((t + 1) / 4, kStretches - 1);
}

struct PinkLanes {
    // Per lane: the jump-ahead multiplier and increment (both 0 where the row keeps
    // its incoming value), and an all-ones mask there.
    alignas(32) uint32_t a[kPeriod];
    alignas(32) uint32_t c[kPeriod];
    alignas(32) int32_t keep[kPeriod];
};

struct PinkTables {
    PinkLanes perSample[3];      // the extra value, row 0 and row 1 at each sample
    PinkLanes perStretch[3];     // rows 2, 3 and 4 at the start of each stretch
    alignas(32) int32_t stretch[kPeriod];
    // The step of each row's last draw in a period, and the jump over a whole period.
    Jump last[kPinkRows];
    Jump period;
};

constexpr void setLane(PinkLanes& lanes, uint32_t lane, uint32_t step)
{
    const Jump j = step ? jumpAhead(step) : Jump{0, 0};
    lanes.a[lane] = j.a;
    lanes.c[lane] = j.c;
    lanes.keep[lane] = step ? 0 : -1;
}

constexpr PinkTables makePinkTables()
{
    PinkTables t{};
    for (int d = 0; d < 3; ++d)
        for (uint32_t lane = 0; lane < kPeriod; ++lane) {
            setLane(t.perSample[d], lane, pinkStep(kExtra + d, lane));
            setLane(t.perStretch[d], lane, lane < kStretches ? pinkStep(kRow2 + d, lane == 0 ? 0 : 4 * lane - 1) : 0);
        }
    for (uint32_t lane = 0; lane < kPeriod; ++lane)
        t.stretch[lane] = static_cast<int32_t>(pinkStretch(lane));
    for (uint32_t k = 0; k < kPinkRows; ++k)
        t.last[k] = jumpAhead(pinkStep(static_cast<int>(kRow0 + k), kPeriod - 1));
    t.period = jumpAhead(kPeriodSteps);
    return t;
}

constexpr PinkTables kPink = makePinkTables();

inline int32_t drawAt(const Jump& j, uint32_t s)
{
    return asSigned(s * j.a + j.c) >> 2;
}

// Rows that the vector path can take over: each inside the range a draw gives, and
// the running sum equal to their sum (it always is, unless set from outside).
bool pinkRowsInRange(const int32_t* rows, int64_t runningSum)
{
    int64_t sum = 0;
    for (uint32_t k = 0; k < kPinkRows; ++k) {
        if (rows[k] < -(1 << 29) || rows[k] >= (1 << 29))
            return false;
        sum += rows[k];
    }
    return sum == runningSum;
}

#define NOISEBED_AVX2 __attribute__((target("avx2")))
#define NOISEBED_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

NOISEBED_AVX2_INLINE __m256i load8(const void* p)
{
    return _mm256_load_si256(static_cast<const __m256i*>(p));
}

// Lanes g .. g + 7 of a draw for the period starting at state s (in every lane),
// with the incoming value (in every lane of old) where the row has not been redrawn.
NOISEBED_AVX2_INLINE __m256i pinkDraws(const PinkLanes& lanes, uint32_t g, __m256i s)
{
    return _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(load8(&lanes.a[g]), s), load8(&lanes.c[g])), 2);
}
NOISEBED_AVX2_INLINE __m256i pinkHeld(const PinkLanes& lanes, uint32_t g, __m256i s, int32_t old)
{
    return _mm256_add_epi32(pinkDraws(lanes, g, s), _mm256_and_si256(load8(&lanes.keep[g]), _mm256_set1_epi32(old)));
}

// float(a + b) for a and b whose exact sum may leave the 32-bit range (see above).
NOISEBED_AVX2_INLINE __m256 exactSumToFloat(__m256i a, __m256i b)
{
    const __m256i half = _mm256_add_epi32(_mm256_srai_epi32(a, 1), _mm256_srai_epi32(b, 1));
    const __m256i high = _mm256_and_si256(half, _mm256_set1_epi32(-128)); // total's top part / 2
    const __m256i rest = _mm256_sub_epi32(_mm256_add_epi32(a, b), _mm256_add_epi32(high, high));
    const __m256 top = _mm256_cvtepi32_ps(high);
    return _mm256_add_ps(_mm256_add_ps(top, top), _mm256_cvtepi32_ps(rest));
}

template <bool kOneMultiply>
NOISEBED_AVX2 void pinkPeriodsAvx2(uint32_t& state, int32_t* __restrict rows, float* __restrict out, uint32_t periods,
                                   float gain, float scalar)
{
    const __m256 factor = _mm256_set1_ps(gain * scalar);
    const __m256 vgain = _mm256_set1_ps(gain);
    const __m256 vscalar = _mm256_set1_ps(scalar);
    uint32_t s = state;
    int32_t row[kPinkRows];
    for (uint32_t k = 0; k < kPinkRows; ++k)
        row[k] = rows[k];

    for (uint32_t p = 0; p < periods; ++p, out += kPeriod) {
        const __m256i vs = _mm256_set1_epi32(static_cast<int32_t>(s));
        const PinkLanes* const stretches = kPink.perStretch;
        const __m256i high = _mm256_add_epi32(
            _mm256_add_epi32(pinkHeld(stretches[0], 0, vs, row[2]), pinkHeld(stretches[1], 0, vs, row[3])),
            pinkHeld(stretches[2], 0, vs, row[4]));
        for (uint32_t g = 0; g < kPeriod; g += 8) {
            const __m256i four = _mm256_add_epi32(pinkHeld(kPink.perSample[2], g, vs, row[1]),
                                                  _mm256_permutevar8x32_epi32(high, load8(&kPink.stretch[g])));
            const __m256i two =
                _mm256_add_epi32(pinkDraws(kPink.perSample[0], g, vs), pinkDraws(kPink.perSample[1], g, vs));
            const __m256 sum = exactSumToFloat(four, two);
            const __m256 sample =
                kOneMultiply ? _mm256_mul_ps(factor, sum) : _mm256_mul_ps(vgain, _mm256_mul_ps(vscalar, sum));
            _mm256_storeu_ps(out + g, sample);
        }
        for (uint32_t k = 0; k < kPinkRows; ++k)
            row[k] = drawAt(kPink.last[k], s);
        s = s * kPink.period.a + kPink.period.c;
    }

    for (uint32_t k = 0; k < kPinkRows; ++k)
        rows[k] = row[k];
    state = s;
}

// White noise 32 samples at a time: sample i of a block is the state i + 1 steps
// past the block's start, made by a jump from that start, converted and scaled
// exactly as one draw at a time does.
struct WhiteTables {
    alignas(32) uint32_t a[kPeriod];
    alignas(32) uint32_t c[kPeriod];
    Jump block;
};

constexpr WhiteTables makeWhiteTables()
{
    WhiteTables t{};
    for (uint32_t lane = 0; lane < kPeriod; ++lane) {
        const Jump j = jumpAhead(lane + 1);
        t.a[lane] = j.a;
        t.c[lane] = j.c;
    }
    t.block = jumpAhead(kPeriod);
    return t;
}

constexpr WhiteTables kWhite = makeWhiteTables();

NOISEBED_AVX2 void whiteBlocksAvx2(uint32_t& state, float* __restrict out, uint32_t blocks, float gain)
{
    const __m256 vgain = _mm256_set1_ps(gain);
    const __m256 scale = _mm256_set1_ps(kTwoToMinus31);
    uint32_t s = state;
    for (uint32_t b = 0; b < blocks; ++b, out += kPeriod) {
        const __m256i vs = _mm256_set1_epi32(static_cast<int32_t>(s));
        for (uint32_t g = 0; g < kPeriod; g += 8) {
            const __m256i st = _mm256_add_epi32(_mm256_mullo_epi32(load8(&kWhite.a[g]), vs), load8(&kWhite.c[g]));
            _mm256_storeu_ps(out + g, _mm256_mul_ps(vgain, _mm256_mul_ps(_mm256_cvtepi32_ps(st), scale)));
        }
        s = s * kWhite.block.a + kWhite.block.c;
    }
    state = s;
}

bool haveAvx2()
{
    return __builtin_cpu_supports("avx2");
}
#endif

} // namespace

void NoiseGenerator::fillWhite(float* out, uint32_t frames, float gain)
{
    uint32_t state = noiseRandomState;
    uint32_t done = 0;
#ifdef NOISEBED_AVX2_PATHS
    if (vectorFills && haveAvx2()) {
        const uint32_t blocks = frames / kPeriod;
        whiteBlocksAvx2(state, out, blocks, gain);
        done = blocks * kPeriod;
    }
#endif
    alignas(32) uint32_t states[kBlock];
    while (done < frames) {
        lcgBlock(state, states);
        const uint32_t n = std::min(kBlock, frames - done);
        for (uint32_t i = 0; i < n; ++i)
            out[done + i] = gain * (static_cast<float>(asSigned(states[i])) * kTwoToMinus31);
        state = states[n - 1];
        done += n;
    }
    noiseRandomState = state;
}

void NoiseGenerator::fillPink(float* out, uint32_t frames, float gain)
{
    // States are made a block ahead and consumed one or two per sample (a row draw
    // unless the index comes back to 0, then the extra value); the process-wide state
    // ends on the last one consumed, so the sequence is the same as drawing one by one.
    uint32_t state = noiseRandomState;
    const uint32_t mask = static_cast<uint32_t>(_pinkIndexMask);
    uint32_t index = static_cast<uint32_t>(_pinkIndex);
    int64_t runningSum = _pinkRunningSum;
    const bool oneMultiply = scaleIsExact(gain, _pinkScalar);
#ifdef NOISEBED_AVX2_PATHS
    // Whole periods go through the vector path when the processor has it; the samples
    // up to the first period start and after the last whole period take the plain one.
    const bool periodic = mask == kPeriod - 1 && vectorFills && haveAvx2() && pinkRowsInRange(_pinkRows, runningSum);
#endif

    alignas(32) uint32_t states[kBlock];
    uint32_t done = 0;
    while (done < frames) {
        uint32_t n = std::min(kBlock / 2, frames - done);
#ifdef NOISEBED_AVX2_PATHS
        if (periodic) {
            const uint32_t periods = index == 0 ? (frames - done) / kPeriod : 0;
            if (periods > 0) {
                oneMultiply ? pinkPeriodsAvx2<true>(state, _pinkRows, out + done, periods, gain, _pinkScalar)
                            : pinkPeriodsAvx2<false>(state, _pinkRows, out + done, periods, gain, _pinkScalar);
                runningSum = int64_t{_pinkRows[0]} + _pinkRows[1] + _pinkRows[2] + _pinkRows[3] + _pinkRows[4];
                done += periods * kPeriod;
                continue;
            }
            if (index != 0)
                n = std::min(n, kPeriod - index);
        }
#endif
        lcgBlock(state, states);
        // Two draws at most per sample.
        const uint32_t used =
            oneMultiply ? pinkBlock<true>(states, out + done, n, mask, index, runningSum, _pinkRows, gain, _pinkScalar)
                        : pinkBlock<false>(states, out + done, n, mask, index, runningSum, _pinkRows, gain, _pinkScalar);
        state = states[used - 1];
        done += n;
    }

    noiseRandomState = state;
    _pinkIndex = static_cast<int32_t>(index);
    _pinkRunningSum = runningSum;
}

void NoiseGenerator::fillBrown(float* out, uint32_t frames, float gain)
{
    uint32_t state = noiseRandomState;
    double acc = _brownAccumulator;
    const double g = gain;
    for (uint32_t i = 0; i < frames; ++i) {
        state = lcgNext(state);
        const double w = static_cast<double>(asSigned(state)) * 4.656612873077393e-10;
        acc = acc + w;
        acc = acc + acc * -0.03125;
        out[i] = static_cast<float>(g * (static_cast<double>(static_cast<float>(acc)) * 0.0625));
    }
    _brownAccumulator = acc;
    noiseRandomState = state;
}

void NoiseGenerator::_processBuffer(AudioQueueBufferRef buffer)
{
    const float gain = static_cast<float>(_volume * 0.33);
    uint32_t frames = buffer->mAudioDataBytesCapacity / 4;

    if (samplesCounter > nextNoiseTypeChange) {
        samplesCounter = 0;
        nextNoiseTypeChange = 8192 + (platform::arc4random() & 0x1FFFF);
        _type = static_cast<int32_t>(1 + (platform::arc4random() & 1));
        HXLog("type: %d, next in %ld", _type, nextNoiseTypeChange);
    }
    samplesCounter += frames;

    float* const out = static_cast<float*>(buffer->mAudioData);
    if (frames == 0 || out == nullptr) {
        frames = 0;
    } else {
        switch (_type) {
        case 1: fillWhite(out, frames, gain); break;
        case 2: fillPink(out, frames, gain); break;
        case 3: fillBrown(out, frames, gain); break;
        default: frames = 0; break;
        }
    }
    buffer->mAudioDataByteSize = frames * 4;

    // A buffer filled outside a live stream has no queue to go back to.
    if (_queueAlive && _audio)
        _audio->enqueueBuffer(_queue, buffer);
}

int32_t NoiseGenerator::defaultOutputDeviceChanged()
{
    stopAudio();
    if (_type != 0)
        startAudio();
    return 0;
}

void NoiseGenerator::setVolume(double volume)
{
    _volume = volume;
}

void NoiseGenerator::setType(int32_t type)
{
    if (type == _type)
        return;
    const int32_t old = _type;
    _type = type;
    if (!_isPlaying)
        return;
    if (type == 0)
        stopAudio();
    if (old == 0)
        startAudio();
}

double NoiseGenerator::volume() const
{
    return _volume;
}

int32_t NoiseGenerator::type() const
{
    return _type;
}
