// SPDX-License-Identifier: MIT
#pragma once
// The choices the window remembers from one run to the next: the balance, the
// sleep timer's length and the fade length, in a small "key=value" text file
// ($XDG_CONFIG_HOME/noisebed/noisebed.conf, ~/.config when that is not set).
//
// The file is outside input: a missing, unreadable or corrupt one (a line
// that is not one of the three keys with a value in range) gives the
// defaults and one log line. It is written whole to a temporary file in the
// same folder, forced to disk, and renamed over the old one, so a crash or a
// power cut leaves either the old choices or the new ones, never half a file;
// the file keeps its mode. Saving waits for the disk: the window saves through
// RememberedChoicesWriter, on a thread of its own.
#include <chrono>
#include <string>

struct RememberedChoices {
    float balance = 0.0f;
    std::chrono::seconds sleepTimer{0}; // 0: off
    std::chrono::seconds fade{60};

    bool operator==(const RememberedChoices&) const = default;

    // Where the file lives, from the environment; "" when neither
    // XDG_CONFIG_HOME nor HOME names an absolute folder.
    static std::string defaultPath();
    // The choices in the file at path, or the defaults (with one log line).
    static RememberedChoices load(const std::string& path);
    // Writes the choices atomically, making the folder if needed; false (and
    // one log line) when it cannot, the old file then left as it was.
    bool save(const std::string& path) const;
};
