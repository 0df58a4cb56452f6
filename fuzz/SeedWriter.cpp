// SPDX-License-Identifier: MIT
// noisebed_fuzz_seeds TARGET FOLDER: writes the seed inputs of one fuzz target
// into FOLDER - sound files in every container and encoding libsndfile writes
// here, WAV headers made to hurt, store names, remembered-choices files,
// numbers, durations, command lines, runs of the WAV writer and nights' files. All made here,
// so no input of unknown origin enters the corpus. Seeds are named after their kind, so writing them
// again replaces them and the corpus the fuzzer grew beside them stays.
#include "recorder/NightDataWriter.h"

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string gFolder;
int gWritten = 0;

void seed(const std::string& name, const std::string& bytes)
{
    std::ofstream(gFolder + "/seed-" + name, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    ++gWritten;
}

std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A sound file written by libsndfile: a tone with a little noise, short enough for a fuzzer's input.
std::string soundFile(int format, int rate, int channels, double seconds)
{
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    if (!sf_format_check(&info))
        return {};
    const std::string path = gFolder + "/.writing";
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f)
        return {};
    const auto frames = size_t(seconds * rate);
    std::vector<float> samples(frames * size_t(channels));
    uint32_t noise = 7;
    for (size_t i = 0; i < frames; ++i) {
        noise = noise * 1664525u + 1013904223u;
        for (int c = 0; c < channels; ++c)
            samples[i * size_t(channels) + size_t(c)] = float(0.5 * std::sin(2.0 * M_PI * 440.0 * double(i) / rate)
                                                               + double(noise >> 8) / 16777216.0 * 0.01);
    }
    sf_writef_float(f, samples.data(), sf_count_t(frames));
    sf_close(f);
    std::string bytes = fileBytes(path);
    std::remove(path.c_str());
    return bytes;
}

void put16(std::string& s, uint32_t v)
{
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}

void put32(std::string& s, uint32_t v)
{
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

// A 16-bit WAV header with whatever values are asked for, and dataBytes of ramp after it.
std::string wav(uint32_t rate, uint32_t channels, uint32_t blockAlign, uint32_t declaredData, uint32_t dataBytes,
                bool listChunk = false)
{
    std::string s = "RIFF";
    put32(s, 36 + declaredData);
    s += "WAVE";
    if (listChunk) {
        s += "LIST";
        put32(s, 5); // odd: a pad byte follows
        s += "INFOx";
        s += '\0';
    }
    s += "fmt ";
    put32(s, 16);
    put16(s, 1);
    put16(s, channels);
    put32(s, rate);
    put32(s, rate * blockAlign);
    put16(s, blockAlign);
    put16(s, 16);
    s += "data";
    put32(s, declaredData);
    for (uint32_t i = 0; i < dataBytes; ++i)
        s += char(i * 37);
    return s;
}

// cut: also each file cut short (the decoder's target; the others take the whole files only).
void soundSeeds(bool cut)
{
    struct Kind {
        const char* name;
        int format;
        int rate;
        int channels;
        double seconds;
    };
    const Kind kinds[] = {
        {"wav-s16-8k-stereo", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 2, 0.125},
        {"wav-s16-48k-stereo", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, 0.025},
        {"wav-f32-44k-mono", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1, 0.025},
        {"wav-u8-22k-mono", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 22050, 1, 0.05},
        {"wav-s24-16k-mono", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 16000, 1, 0.05},
        {"wav-alaw-8k", SF_FORMAT_WAV | SF_FORMAT_ALAW, 8000, 1, 0.1},
        {"wav-ima-adpcm-8k", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 8000, 1, 0.15},
        {"wav-ms-adpcm-8k", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 8000, 2, 0.1},
        {"wav-gsm-8k", SF_FORMAT_WAV | SF_FORMAT_GSM610, 8000, 1, 0.15},
        {"wavex-s16-6ch", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 8000, 6, 0.025},
        {"rf64-s16", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 11025, 1, 0.05},
        {"w64-s16", SF_FORMAT_W64 | SF_FORMAT_PCM_16, 11025, 1, 0.05},
        {"aiff-s16", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 8000, 1, 0.1},
        {"aiff-f32", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 96000, 1, 0.02},
        {"au-s16", SF_FORMAT_AU | SF_FORMAT_PCM_16, 8000, 1, 0.1},
        {"caf-s16", SF_FORMAT_CAF | SF_FORMAT_PCM_16, 8000, 1, 0.1},
        {"caf-alac", SF_FORMAT_CAF | SF_FORMAT_ALAC_16, 44100, 1, 0.1},
        {"flac-s16", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 8000, 2, 0.25},
        {"ogg-vorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 1, 0.15},
        {"ogg-opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 1, 0.15},
        {"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 1, 0.15},
        {"voc-u8", SF_FORMAT_VOC | SF_FORMAT_PCM_U8, 8000, 1, 0.1},
        {"nist-s16", SF_FORMAT_NIST | SF_FORMAT_PCM_16, 8000, 1, 0.1},
        {"ircam-s16", SF_FORMAT_IRCAM | SF_FORMAT_PCM_16, 8000, 1, 0.1},
    };
    for (const Kind& k : kinds) {
        const std::string bytes = soundFile(k.format, k.rate, k.channels, k.seconds);
        if (bytes.empty())
            continue;
        seed(k.name, bytes);
        // The same file cut short, as a failed write or a copy that stopped leaves it.
        if (cut)
            seed(std::string(k.name) + "-cut", bytes.substr(0, bytes.size() * 2 / 3 + 1));
    }
    seed("hostile-rate-2g", wav(2147483647u, 1, 2, 2000, 2000));
    seed("hostile-1024-channels", wav(8000, 1024, 2048, 4096, 4096));
    seed("hostile-no-channels", wav(8000, 0, 0, 400, 400));
    seed("hostile-block-align-0", wav(8000, 2, 0, 400, 400));
    seed("hostile-data-beyond-end", wav(8000, 2, 4, 0x7FFFFFF0u, 1001));
    seed("hostile-data-ffffffff", wav(8000, 1, 2, 0xFFFFFFFFu, 801));
    seed("hostile-odd-chunk", wav(8000, 1, 2, 800, 799, true));
    seed("hostile-header-only", wav(8000, 1, 2, 0, 0));
    seed("hostile-rate-7999", wav(7999, 1, 2, 1600, 1600));
    // 32-bit float samples that are not numbers, or far past full scale.
    std::string floats = wav(44100, 1, 4, 4 * 1000, 0);
    floats[20] = 3; // WAVE_FORMAT_IEEE_FLOAT
    floats[34] = 32;
    for (uint32_t i = 0; i < 1000; ++i)
        put32(floats, i % 100 == 7 ? 0x7FC00000u : i % 100 == 50 ? 0x7F800000u : i % 2 ? 0x7E967699u : 0x3F000000u);
    seed("hostile-float-nan-inf", floats);
}

void nameSeeds()
{
    for (const char* name :
         {"record_2015_03_07_14_05_09.wav", "record_2015_03_07_14_05_09_2.wav", "record_2026_12_13_23_59_59.wav",
          "record_2015_03_07_14_05.wav", "record_.wav", "notes.txt", "a b%20c.wav", "r_1_2_3_4_56.x.wav",
          "..", ".", "", "/store/record_2015_03_07_14_05_09.wav", "caf\xc3\xa9_\xff_1_2_3_45.wav", "record_%41_3_7_1_5_9"})
        seed(std::string("name-") + std::to_string(gWritten), name);
}

void choicesSeeds()
{
    seed("saved", "# noisebed: the choices of the last run\nbalance=-0.25\nsleep-timer-seconds=1800\nfade-seconds=60\n");
    seed("edges", "balance=1\nsleep-timer-seconds=86400\nfade-seconds=600\n");
    seed("crlf", "balance=0.5\r\nfade-seconds=0\r\n");
    seed("too-big", "balance=1.5\nsleep-timer-seconds=86401\n");
    seed("odd-values", "balance=nan\nbalance=1e-40\nfade-seconds=-0\n");
    seed("no-equals", "balance\n");
    seed("empty", "");
}

void numberSeeds()
{
    for (const char* text : {"0", "42", "007", "18446744073709551615", "18446744073709551616", "1.5", "-0.5", ".5",
                             "1.", "1e3", " 1", "+1", "0x10", "inf", "nan", "-", "-.5", "12.125", "60.0001"})
        seed(std::string("number-") + std::to_string(gWritten), std::string(text) + "\x05\x0a");
}

void durationSeeds()
{
    for (const char* text : {"90", "90s", "30m", "2h", "1h30m", "1h30m15s", "0", "0s", "0h0m0s", "8784h", "8785h",
                             "31622400", "31622401", "1h1h", "30m1h", "1h30", "1m30s", "99999999999999999999s", "s",
                             " 90", "+90", "1.5m", "1H", "007m"})
        seed(std::string("duration-") + std::to_string(gWritten), std::string(text) + "\x05\x0a");
}

std::string le16(int16_t v)
{
    return std::string {char(uint16_t(v) & 0xFF), char(uint16_t(v) >> 8)};
}

// The detector's input: [settings: 14 bytes] then 16-bit frames (see SoundDetectorFuzzer).
void detectorSeeds()
{
    struct Night {
        const char* name;
        uint8_t settings[14];
        int kind; // 0: hiss with a burst, 1: silence, 2: full-scale square, 3: a slow swell
    };
    const Night nights[] = {
        // 8 kHz stereo, short window and floor so a few KB make takes; the passes at their own gains.
        {"burst-8k-stereo", {0x04, 50, 10, 8, 25, 20, 25, 25, 20, 25, 40, 0x00, 0x01, 7}, 0},
        {"burst-48k-mono", {0x03, 50, 2, 2, 25, 5, 5, 10, 3, 0, 63, 0x40, 0x00, 99}, 0},
        {"silence", {0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0x10, 0x00, 1}, 1},
        {"square-long-takes", {0x05, 255, 255, 255, 255, 255, 255, 255, 255, 255, 63, 0xff, 0x0f, 3}, 2},
        {"swell-cut-takes", {0x01, 10, 5, 4, 128, 1, 100, 2, 0, 200, 60, 0x80, 0x00, 42}, 3},
    };
    for (const Night& n : nights) {
        std::string bytes(reinterpret_cast<const char*>(n.settings), sizeof n.settings);
        uint32_t noise = 5;
        for (int i = 0; i < 1600; ++i) {
            noise = noise * 1664525u + 1013904223u;
            const int hiss = int(noise >> 24) - 128;
            int16_t v = 0;
            switch (n.kind) {
            case 0: v = int16_t(i > 800 && i < 1100 ? hiss * 200 : hiss); break;
            case 1: v = 0; break;
            case 2: v = i / 20 % 2 ? 32767 : -32768; break;
            default: v = int16_t(std::sin(i * 0.05) * i * 20); break;
            }
            bytes += le16(v);
        }
        seed(std::string("night-") + n.name, bytes);
    }
}

// The alignment's input: [what: 0 any stretches, 1 an echo's delay, 2 any pair, 3 a pair with an echo]
// then that test's bytes (see AlignmentFuzzer).
void alignmentSeeds()
{
    auto ramp = [](size_t samples, int step) {
        std::string s;
        for (size_t i = 0; i < samples; ++i)
            s += le16(int16_t(int(i) * step));
        return s;
    };
    seed("stretches", std::string("\x00\x00\x04\x00\x02\x10\x02\x01", 8) + ramp(600, 97));
    seed("stretches-loud", std::string("\x00\x40\x00\x40\x00\x00\x00\x00", 8) + ramp(300, 3001));
    seed("echo-delay", std::string("\x01\x00\x08\x00\x01\x21\x00\x10\x07\x00", 10) + ramp(200, 13));
    seed("echo-delay-none", std::string("\x01\xff\x0f\xff\x03\xfe\x03\xff\x01\x02", 10));
    seed("pair", std::string("\x02\x00\x00\x01\x80\x00", 6) + ramp(2000, 31));
    seed("pair-8k", std::string("\x02\x03\x2d\x00\x00\x10", 6) + ramp(3000, 7));
    seed("echo-pair", std::string("\x03\x00\x2c\x01\x20\x05\x07\x00\x80\x10\x05", 11));
    seed("echo-pair-early", std::string("\x03\x01\xd4\xfe\x40\x1e\x09\x00\xff\x40\x33", 11) + ramp(100, 5));
}

// A command line: the first byte picks render (0), play (1), the window (2), detect (3), clean (4) or a word
// of the line's own (5).
void commandLineSeeds()
{
    const std::vector<std::pair<char, std::vector<std::string>>> lines = {
        {0, {"--seconds", "1.5", "--output", "night.wav", "--balance", "-0.5", "--seed", "7", "--format", "s16",
             "--fade-out", "1s"}},
        {0, {"--seconds=90", "--output=x.wav", "--fade-out", "2m"}},
        {0, {"--help"}},
        {0, {"-bogus"}},
        {1, {"--balance", "1", "--seed", "18446744073709551615", "--sleep-timer", "1h30m", "--fade", "10m"}},
        {1, {"--sleep-timer"}},
        {2, {"--sleep-timer", "30m", "--fade", "2m"}},
        {2, {"--version", "--", "-x"}},
        {3, {"night.wav", "--output-dir", "takes"}},
        {3, {"night.wav", "--output-dir", "takes", "--start", "2026-12-13 23:59:58", "--threshold-db", "6.5"}},
        {3, {"night.wav", "--output-dir", "takes", "--timeline", "night.png"}},
        {3, {"night.wav", "--output-dir", "night.wav"}},
        {3, {"--help"}},
        {3, {"night.wav", "--output-dir", "takes", "--reference", "played.wav"}},
        {3, {"night.wav", "--output-dir", "takes", "--reference", "night.wav", "--timeline", "t.png"}},
        {4, {"night.wav", "--reference", "played.wav", "--output", "clean.wav"}},
        {4, {"night.wav", "--reference", "takes", "--output", "clean.wav"}},
        {4, {"--reference=played.wav", "--output=night.wav", "night.wav"}},
        {4, {"--help"}},
        {5, {"record", "--help"}},
        {5, {"renderx"}},
        {5, {"--version"}},
        {5, {"--fade", "11m"}},
    };
    for (const auto& [which, args] : lines) {
        std::string bytes(1, which);
        for (size_t i = 0; i < args.size(); ++i)
            bytes += (i ? std::string(1, '\0') : std::string()) + args[i];
        seed("line-" + std::to_string(gWritten), bytes);
    }
}

// A writer's run: [way, format, channels and rate][RF64 and sync] then blocks of [frames][how][bytes].
void writerSeeds()
{
    auto ramp = [](size_t bytes) {
        std::string s;
        for (size_t i = 0; i < bytes; ++i)
            s += char(i * 13 + 7);
        return s;
    };
    const std::vector<std::string> runs = {
        std::string("\x00\x00", 2) + "\x10\x00" + ramp(32),                                  // render's s16, mono
        std::string("\x04\x01", 2) + "\x10\x01" + ramp(64) + "\x08\x00" + ramp(16),        // render's f32, RF64 soon
        std::string("\x09\x02", 2) + "\x20\x00" + ramp(128) + "\xff\x86" + std::string(1020, '\0'), // take, silence
        std::string("\x0e\x03", 2) + "\x03\x01" + ramp(24) + "\x05\x00" + ramp(20),        // whole only, f32 stereo
        std::string("\x1d\x00", 2) + "\x01\x00\x01\x00" + ramp(5),                          // odd sizes: a pad byte
    };
    for (const std::string& run : runs)
        seed("run-" + std::to_string(gWritten), run);
}

// Nights as the writer makes them, and as a crash, a later version or a hostile hand leave them.
void nightSeeds()
{
    NightData night;
    night.startMs = 1772920800000;
    night.utcOffsetSeconds = 3600;
    for (uint32_t s = 0; s < 300; s += (s == 120 ? 30 : 1))
        night.points.push_back({s, int16_t(-550 + int(s * 7 % 50) + (s % 97 == 3 ? 300 : 0)), int16_t(-560)});
    night.takes.push_back({1000, 7500, -80, "record_2026_03_07_23_00_01.wav"});
    night.takes.push_back({97000, 9000, -300, "record_2026_03_07_23_01_37_2.wav"});
    const std::string whole = NightDataWriter::encode(night);
    seed("night-whole", whole);
    seed("night-crashed", whole.substr(0, whole.size() - 5));
    NightData empty;
    empty.startMs = 1772920800000;
    seed("night-empty", NightDataWriter::encode(empty));
    std::string later = whole;
    later.insert(NightDataWriter::kHeaderBytes, std::string("Z\x04" "abcd", 6)); // a record of a later version
    seed("night-unknown-record", later);
    std::string longer = whole.substr(0, NightDataWriter::kHeaderBytes) + std::string(8, '\0');
    longer[10] = char(NightDataWriter::kHeaderBytes + 8); // a longer header
    seed("night-longer-header", longer + whole.substr(NightDataWriter::kHeaderBytes));
    std::string hostile = whole.substr(0, NightDataWriter::kHeaderBytes);
    hostile += std::string("T\x0d\0\0\0\0\0\0\0\0\0\0" "../", 15);              // a name outside the store
    hostile += std::string("L\x08\xff\xff\xff\xff\x00\x80\xff\x7f", 10); // the last second, levels out of range
    hostile += std::string("T\xff", 2);                                       // cut off
    seed("night-hostile", hostile);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: noisebed_fuzz_seeds TARGET FOLDER\n");
        return 2;
    }
    const std::string target = argv[1];
    gFolder = argv[2];
    if (target == "sound_file" || target == "level_strip" || target == "echo_cleaner")
        soundSeeds(target == "sound_file");
    else if (target == "record_name")
        nameSeeds();
    else if (target == "remembered_choices")
        choicesSeeds();
    else if (target == "numbers")
        numberSeeds();
    else if (target == "duration")
        durationSeeds();
    else if (target == "sound_detector")
        detectorSeeds();
    else if (target == "alignment")
        alignmentSeeds();
    else if (target == "command_line")
        commandLineSeeds();
    else if (target == "wav_writer")
        writerSeeds();
    else if (target == "night_data")
        nightSeeds();
    else {
        std::fprintf(stderr, "noisebed_fuzz_seeds: no seeds for \"%s\"\n", target.c_str());
        return 2;
    }
    return gWritten > 0 ? 0 : 1;
}
