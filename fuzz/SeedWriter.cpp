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

void soundSeeds()
{
    struct Kind {
        const char* name;
        int format;
        int rate;
        int channels;
        double seconds;
    };
    const Kind kinds[] = {
        {"wav-s16-8k-stereo", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 2, 0.25},
        {"wav-s16-48k-stereo", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, 0.05},
        {"wav-f32-44k-mono", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1, 0.05},
        {"wav-u8-22k-mono", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 22050, 1, 0.1},
        {"wav-s24-16k-mono", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 16000, 1, 0.1},
        {"wav-alaw-8k", SF_FORMAT_WAV | SF_FORMAT_ALAW, 8000, 1, 0.2},
        {"wav-ima-adpcm-8k", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 8000, 1, 0.3},
        {"wav-ms-adpcm-8k", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 8000, 2, 0.2},
        {"wav-gsm-8k", SF_FORMAT_WAV | SF_FORMAT_GSM610, 8000, 1, 0.3},
        {"wavex-s16-6ch", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 8000, 6, 0.05},
        {"rf64-s16", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 11025, 1, 0.1},
        {"w64-s16", SF_FORMAT_W64 | SF_FORMAT_PCM_16, 11025, 1, 0.1},
        {"aiff-s16", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 8000, 1, 0.2},
        {"aiff-f32", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 96000, 1, 0.02},
        {"au-s16", SF_FORMAT_AU | SF_FORMAT_PCM_16, 8000, 1, 0.2},
        {"caf-s16", SF_FORMAT_CAF | SF_FORMAT_PCM_16, 8000, 1, 0.2},
        {"caf-alac", SF_FORMAT_CAF | SF_FORMAT_ALAC_16, 44100, 1, 0.2},
        {"flac-s16", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 8000, 2, 0.5},
        {"ogg-vorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 1, 0.3},
        {"ogg-opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 1, 0.3},
        {"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 1, 0.3},
        {"voc-u8", SF_FORMAT_VOC | SF_FORMAT_PCM_U8, 8000, 1, 0.2},
        {"nist-s16", SF_FORMAT_NIST | SF_FORMAT_PCM_16, 8000, 1, 0.2},
        {"ircam-s16", SF_FORMAT_IRCAM | SF_FORMAT_PCM_16, 8000, 1, 0.2},
    };
    for (const Kind& k : kinds) {
        const std::string bytes = soundFile(k.format, k.rate, k.channels, k.seconds);
        if (bytes.empty())
            continue;
        seed(k.name, bytes);
        // The same file cut short, as a failed write or a copy that stopped leaves it.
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
    seed("hostile-rate-7999", wav(7999, 1, 2, 16000, 16000));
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
                             "1.", "1e3", " 1", "+1", "0x10", "inf", "90", "90s", "30m", "1h30m", "1h30m15s",
                             "8784h", "8785h", "1h1h", "30m1h", "1h30", "99999999999999999999s"})
        seed(std::string("number-") + std::to_string(gWritten), std::string(text) + "\x05\x0a");
}

// A command line: the first byte picks render (0), play (1), the window (2), detect (3) or clean (4).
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
        soundSeeds();
    else if (target == "record_name")
        nameSeeds();
    else if (target == "remembered_choices")
        choicesSeeds();
    else if (target == "numbers")
        numberSeeds();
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
