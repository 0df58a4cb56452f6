// SPDX-License-Identifier: MIT
#pragma once
// The program run as a user's shell runs it, for the tests of its commands:
// the arguments are shell text after the binary (quote paths yourself), an
// optional prefix sets the environment ("env -u DISPLAY", "K=V"), standard
// input is closed, and standard output and error are caught in files of the
// test's scratch folder and read back whole. A run ended by a signal reports
// 128 + the signal, as the shell does.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace testsupport {

struct CommandRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

inline std::string slurp(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline CommandRun runCommand(const std::string& binary, const std::filesystem::path& scratch, const std::string& args,
                             const std::string& env = {})
{
    const std::filesystem::path outFile = scratch / "stdout.txt";
    const std::filesystem::path errFile = scratch / "stderr.txt";
    const std::string cmd = env + " '" + binary + "' " + args + " >'" + outFile.string() + "' 2>'" +
                            errFile.string() + "' </dev/null";
    CommandRun r;
    const int status = std::system(cmd.c_str());
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    r.out = slurp(outFile);
    r.err = slurp(errFile);
    return r;
}

} // namespace testsupport
