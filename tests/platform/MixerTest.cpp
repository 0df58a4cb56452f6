// SPDX-License-Identifier: MIT
// The one mix, without a device: a noise buffer and two voices summed frame by
// frame (the noise on both channels, each voice at its gain), through the master
// limiter untouched at these levels; a pass that stops where a voice ends; the
// noise buffer handed back to its owner through the event loop, not from inside
// the mix.
#include "TestAudio.h"

#include "platform/qt/AudioMixer.h"
#include "platform/qt/MixerStream.h"
#include "platform/qt/MixerVoiceListener.h"
#include "platform/sndfile/SoundFileDecoder.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

using namespace platform::qt;

namespace {

// One mono buffer of known frames, as the noise queue gives it.
class OneBuffer : public MixerStream {
public:
    explicit OneBuffer(std::vector<float> frames) : frames_(std::move(frames)) {}
    size_t framesReady() const override { return frames_.size() - at_; }
    bool refillPending() const override { return handedBack_ && !refilled_; }
    void mixInto(float* out, size_t n) override
    {
        n = std::min(n, framesReady());
        for (size_t i = 0; i < n; ++i) {
            out[2 * i] += frames_[at_ + i];
            out[2 * i + 1] += frames_[at_ + i];
        }
        at_ += n;
        if (at_ == frames_.size() && !handedBack_) {
            handedBack_ = true;
            QMetaObject::invokeMethod(QCoreApplication::instance(), [this] { refilled_ = true; }, Qt::QueuedConnection);
        }
    }
    bool handedBack_ = false;
    bool refilled_ = false;

private:
    std::vector<float> frames_;
    size_t at_ = 0;
};

struct Listener : MixerVoiceListener {
    int finished = 0;
    void voiceFinished(bool) override { ++finished; }
    void voiceInterrupted() override {}
    void voiceInterruptionEnded() override {}
};

class MixerTest : public ::testing::Test {
protected:
    std::unique_ptr<platform::sndfile::SoundFileDecoder> tone(const char* name, double seconds, double freq,
                                                              float left, float right)
    {
        const std::string path = (dir.path() + "/" + name).toStdString();
        testaudio::writeToneWav(path, AudioMixer::kRate, 2, seconds, freq, { left, right });
        platform::Error error;
        auto d = platform::sndfile::SoundFileDecoder::open(path, AudioMixer::kRate, AudioMixer::kChannels, &error);
        EXPECT_TRUE(d) << error.localizedDescription;
        return d;
    }
    // What a decoder gives, read through a second decoder of the same file.
    std::vector<float> framesOf(const char* name, size_t frames)
    {
        platform::Error error;
        auto d = platform::sndfile::SoundFileDecoder::open((dir.path() + "/" + name).toStdString(), AudioMixer::kRate,
                                                           AudioMixer::kChannels, &error);
        std::vector<float> v(frames * 2, 0.0f);
        v.resize(d->read(v.data(), frames) * 2);
        return v;
    }
    QTemporaryDir dir;
};

TEST_F(MixerTest, SumsANoiseBufferAndTwoVoicesFrameByFrame)
{
    constexpr size_t kFrames = 4096;
    const size_t latency = mix::Limiter(AudioMixer::kChannels, AudioMixer::kRate).latencyFrames();
    // One buffer that lasts the whole pass, the limiter's delay included.
    std::vector<float> noise(kFrames + latency);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = 0.2f * static_cast<float>((i * 7919) % 1000) / 1000.0f - 0.1f;
    OneBuffer stream(noise);
    auto a = tone("a.wav", 0.5, 440, 0.25f, 0.1f);
    auto b = tone("b.wav", 0.5, 660, 0.05f, 0.3f);
    const std::vector<float> fa = framesOf("a.wav", kFrames), fb = framesOf("b.wav", kFrames);

    AudioMixer mixer(nullptr, false);
    Listener la, lb;
    ASSERT_TRUE(mixer.addStream(&stream));
    mixer.addVoice(&la, a.get(), 0.5f);
    mixer.addVoice(&lb, b.get(), 0.75f);

    std::vector<float> out(2 * (kFrames + latency));
    ASSERT_EQ(mixer.render(out.data(), kFrames + latency), kFrames + latency);
    EXPECT_TRUE(std::all_of(out.begin(), out.begin() + 2 * latency, [](float s) { return s == 0.0f; }));
    size_t wrong = 0;
    for (size_t i = 0; i < kFrames; ++i)
        for (size_t c = 0; c < 2; ++c) {
            // The mix's own order: noise, then each voice at its gain.
            const float expected = ((0.0f + noise[i]) + 0.5f * fa[2 * i + c]) + 0.75f * fb[2 * i + c];
            if (std::memcmp(&expected, &out[2 * (latency + i) + c], sizeof(float)) != 0)
                ++wrong;
        }
    EXPECT_EQ(wrong, 0u) << "frames that are not the exact sum";

    // The used-up buffer goes back through the event loop, not from the mix.
    EXPECT_TRUE(stream.handedBack_);
    EXPECT_FALSE(stream.refilled_);
    QCoreApplication::processEvents();
    EXPECT_TRUE(stream.refilled_);
    EXPECT_EQ(la.finished + lb.finished, 0);
}

TEST_F(MixerTest, APassStopsWhereAVoiceEndsAndWhereAStreamWaitsForItsRefill)
{
    auto shortTone = tone("short.wav", 0.05, 440, 0.2f, 0.2f); // 2205 frames
    AudioMixer mixer(nullptr, false);
    Listener l;
    mixer.addVoice(&l, shortTone.get(), 1.0f);
    std::vector<float> out(2 * 8192);
    EXPECT_EQ(mixer.render(out.data(), 8192), 2205u);
    EXPECT_EQ(l.finished, 1);
    EXPECT_FALSE(mixer.hasVoice(&l));

    // A stream that runs out while its refill is on the way cuts the pass where
    // its frames end, and the next pass waits for the refill rather than play a hole.
    OneBuffer stream(std::vector<float>(1000, 0.1f));
    ASSERT_TRUE(mixer.addStream(&stream));
    EXPECT_EQ(mixer.render(out.data(), 4096), 1000u);
    EXPECT_EQ(mixer.render(out.data(), 4096), 0u);
    mixer.removeStream(&stream);
    EXPECT_EQ(mixer.render(out.data(), 4096), 4096u);
}

} // namespace
