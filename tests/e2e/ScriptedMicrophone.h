// SPDX-License-Identifier: MIT
#pragma once
// A microphone the test plays into: a pipe source of its own in the test sound
// server (the program under test is pointed at it with PULSE_SOURCE, so no
// other test hears it), fed from a thread of its own in real time, as a
// microphone delivers: quiet room noise, with a tone over it while one is set.
// 8000 Hz, 16-bit stereo, like the takes.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

namespace e2e {

class ScriptedMicrophone {
public:
    static constexpr int kRate = 8000;

    ~ScriptedMicrophone();

    // Loads the source (its pipe in folder) and starts the quiet noise; false with the reason otherwise.
    bool start(const std::filesystem::path& folder, std::string* why);
    void stop();

    const std::string& sourceName() const { return name_; }
    // A tone of freq Hz over the noise from now on; 0 for the noise alone.
    void setTone(double freq) { tone_ = freq; }
    // How much it has played so far.
    std::int64_t framesPlayed() const { return played_; }

private:
    void run();

    std::string name_;
    std::string module_;
    int fd_ = -1;
    std::atomic<double> tone_{0};
    std::atomic<std::int64_t> played_{0};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace e2e
