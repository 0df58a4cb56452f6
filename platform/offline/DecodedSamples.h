// SPDX-License-Identifier: MIT
#pragma once
// DecodedSamples: the sample files of one render, each decoded once and kept in
// memory for the render's lifetime, so a chain that plays the same few files a
// thousand times opens and decodes each of them once. Memory is bounded: sounds
// are kept within a budget, the least recently played one that no player holds
// giving way to a new one; a file too long for the budget is not kept at all and
// its player decodes it as it plays. A file that cannot be opened is remembered
// with its reason. Owned by the render's player factory; main thread only.
#include "platform/Error.h"

#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform::offline {

class DecodedSamples {
public:
    struct Sound {
        std::vector<float> frames; // mono, at the render's rate
        bool failed = false;       // decoding stopped at an error: its end is reported as one
        platform::Error failure;
    };

    static constexpr size_t kDefaultBudgetBytes = 24u << 20;

    explicit DecodedSamples(int rate, size_t budgetBytes = kDefaultBudgetBytes);
    ~DecodedSamples();

    enum class Result { Decoded, Refused, TooLong };
    // The file's decoded sound (Decoded); nothing when the file cannot be opened
    // (Refused, *error says why) or is too long to keep (TooLong: stream it).
    std::shared_ptr<const Sound> get(const std::string& path, platform::Error* error, Result* result);

    // How many times a file was opened for decoding, in all: for tests and benchmarks.
    unsigned decodes() const { return decodes_; }
    size_t bytesKept() const { return bytes_; }

private:
    struct Entry {
        std::shared_ptr<const Sound> sound;
        Result result = Result::Decoded;
        platform::Error error;
        std::list<std::string>::iterator recent;
    };
    void makeRoom(size_t bytes);

    int rate_;
    size_t budget_;
    size_t bytes_ = 0;
    unsigned decodes_ = 0;
    std::unordered_map<std::string, Entry> entries_;
    std::list<std::string> recent_; // most recently asked first
};

} // namespace platform::offline
