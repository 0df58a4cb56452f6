// SPDX-License-Identifier: MIT
#pragma once
// fuzz::fault: what a fuzz target calls when a reader broke a promise that no
// sanitizer sees (a wrong answer, a changed file, a value out of range). The
// sentence goes where the sanitizers' reports go - the targets run with their
// own stdout and stderr closed - and the process aborts, so libFuzzer saves
// the input.
#include <string>

namespace fuzz {

[[noreturn]] void fault(const std::string& what);

} // namespace fuzz
