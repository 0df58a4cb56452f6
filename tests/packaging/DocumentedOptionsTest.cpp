// SPDX-License-Identifier: MIT
// The three places a user learns the command line from say the same: the
// commands and options that `noisebed --help` and `noisebed COMMAND --help`
// print, the ones the manual page describes, and the ones bash completion
// offers. Every option the manual page names is one the program takes. Also how
// the completion fills in values: the fixed ones, and file or folder names where
// a command expects one.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Names = std::set<std::string>;

// The window's options are the program's own: they sit under "" here.
const std::vector<std::string> kCommands = {"", "render", "play", "detect", "clean"};

struct Output {
    int status = -1;
    std::string out;
};

Output shell(const std::string& command)
{
    Output r;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return r;
    std::array<char, 4096> buffer {};
    size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        r.out.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

std::string quoted(const std::string& text)
{
    std::string q = "'";
    for (char c : text)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string words(const Names& names)
{
    std::string s;
    for (const std::string& n : names)
        s += (s.empty() ? "" : " ") + n;
    return s;
}

// Every "--name" a text holds at the start of an indented line: how the help texts list their options.
Names helpOptions(const std::string& help)
{
    static const std::regex option(R"(^ +(--[a-z][a-z-]*))");
    Names names;
    std::istringstream in(help);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_search(line, m, option))
            names.insert(m[1]);
    }
    return names;
}

// The commands `noisebed --help` lists under "Commands:".
Names helpCommands(const std::string& help)
{
    static const std::regex command(R"(^  ([a-z]+) )");
    Names names;
    std::istringstream in(help);
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line == "Commands:") {
            inside = true;
            continue;
        }
        std::smatch m;
        if (inside && std::regex_search(line, m, command))
            names.insert(m[1]);
        else if (inside)
            break;
    }
    return names;
}

// The manual page's options per command: the items (.TP) under OPTIONS are the
// window's, those under each .SS of COMMANDS that command's.
std::map<std::string, Names> manOptions(const std::string& source)
{
    static const std::regex option(R"(--[a-z][a-z-]*)");
    std::map<std::string, Names> options;
    std::optional<std::string> section;
    bool item = false;
    bool inCommands = false;
    std::istringstream in(source);
    for (std::string line; std::getline(in, line);) {
        std::string plain;
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '-')
                continue; // roff's "\-" is a plain hyphen
            plain += line[i];
        }
        if (plain.rfind(".SH", 0) == 0) {
            inCommands = plain == ".SH COMMANDS";
            section = plain == ".SH OPTIONS" ? std::optional<std::string>("") : std::nullopt;
            if (section)
                options[*section];
        } else if (plain.rfind(".SS ", 0) == 0) {
            section = inCommands ? std::optional<std::string>(plain.substr(4)) : std::nullopt;
            if (section)
                options[*section];
        } else if (plain == ".TP") {
            item = true;
            continue;
        } else if (item && section) {
            for (std::sregex_iterator it(plain.begin(), plain.end(), option), end; it != end; ++it)
                options[*section].insert(it->str());
        }
        item = false;
    }
    return options;
}

std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class DocumentedOptionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "noisebed-docs-XXXXXX").string();
        dir = mkdtemp(tmpl.data());
    }
    void TearDown() override { fs::remove_all(dir); }

    static Output noisebed(const std::string& args) { return shell("'" NOISEBED_BINARY "' " + args + " 2>&1 </dev/null"); }

    // What the completion offers for the words typed so far, the last being the one being completed.
    Names complete(const std::vector<std::string>& typed) const
    {
        std::string array;
        for (const std::string& w : typed)
            array += " " + quoted(w);
        const std::string script = "source '" NOISEBED_COMPLETION "' && cd " + quoted(dir.string())
            + " && COMP_WORDS=(" + array + ") && COMP_CWORD=" + std::to_string(typed.size() - 1)
            + " && _noisebed && printf '%s\\n' \"${COMPREPLY[@]}\"";
        const Output r = shell("bash --norc --noprofile -c " + quoted(script) + " 2>&1");
        EXPECT_EQ(r.status, 0) << r.out;
        Names offered;
        std::istringstream in(r.out);
        for (std::string line; std::getline(in, line);)
            if (!line.empty())
                offered.insert(line);
        return offered;
    }

    fs::path dir;
};

TEST_F(DocumentedOptionsTest, HelpManualPageAndCompletionNameTheSameCommandsAndOptions)
{
    const std::map<std::string, Names> man = manOptions(slurp(NOISEBED_MAN_PAGE));
    ASSERT_FALSE(man.empty()) << "no options found in " NOISEBED_MAN_PAGE;

    const Output top = noisebed("--help");
    ASSERT_EQ(top.status, 0) << top.out;
    Names manCommands;
    for (const auto& [command, options] : man)
        if (!command.empty())
            manCommands.insert(command);
    const Names commands = helpCommands(top.out);
    EXPECT_EQ(words(manCommands), words(commands)) << "the manual page's COMMANDS against --help";
    EXPECT_EQ(words(complete({"noisebed", ""})), words(commands)) << "the completion's commands against --help";
    EXPECT_EQ(Names(kCommands.begin() + 1, kCommands.end()), commands) << "a command this test does not know";

    for (const std::string& command : kCommands) {
        SCOPED_TRACE("noisebed " + command);
        const Output help = noisebed(command + " --help");
        ASSERT_EQ(help.status, 0) << help.out;
        // Every command takes --help; the manual page says so once, and not every help text lists it.
        Names said = helpOptions(help.out);
        said.erase("--help");
        ASSERT_FALSE(said.empty()) << help.out;
        Names described = man.count(command) ? man.at(command) : Names {};
        described.erase("--help");
        Names offered = complete({"noisebed", command, "--"});
        if (command.empty())
            offered = complete({"noisebed", "--"});
        EXPECT_EQ(offered.count("--help"), 1u);
        offered.erase("--help");
        EXPECT_EQ(words(described), words(said)) << "the manual page against --help";
        EXPECT_EQ(words(offered), words(said)) << "the completion against --help";

        // And the program takes each one: at worst it misses the option's value. A
        // stray argument after it stops the command before it runs (play would play).
        for (const std::string& option : described) {
            const Output r = noisebed(command + " " + option + " stray-argument");
            EXPECT_EQ(r.out.find("unknown option"), std::string::npos) << option << ": " << r.out;
        }
    }
}

TEST_F(DocumentedOptionsTest, CompletionOffersValuesAndNamesWhereACommandExpectsThem)
{
    fs::create_directory(dir / "takes");
    for (const char* file : {"night.wav", "night.png", "notes.txt"})
        std::ofstream(dir / file) << "x";
    const struct {
        std::vector<std::string> typed;
        Names offered;
    } cases[] = {
        {{"noisebed", "render", "--format", ""}, {"f32", "s16"}},
        {{"noisebed", "render", "--format", "s"}, {"s16"}},
        {{"noisebed", "render", "--output", ""}, {"night.wav", "takes"}},
        {{"noisebed", "render", "--output", "=", ""}, {"night.wav", "takes"}},
        {{"noisebed", "render", "--seconds", ""}, {}},
        {{"noisebed", "detect", ""}, {"night.wav", "night.png", "notes.txt", "takes"}},
        {{"noisebed", "detect", "night.wav", "--output-dir", ""}, {"takes"}},
        {{"noisebed", "detect", "night.wav", "--timeline", "n"}, {"night.png"}},
        {{"noisebed", "clean", "night.wav", "--reference", "no"}, {"notes.txt"}},
        {{"noisebed", "clean", "n"}, {"night.wav", "night.png", "notes.txt"}},
        {{"noisebed", "play", ""}, {}},
        {{"noisebed", "p"}, {"play"}},
        {{"noisebed", "play", "--sl"}, {"--sleep-timer"}},
    };
    for (const auto& c : cases) {
        std::string typed;
        for (const std::string& w : c.typed)
            typed += "[" + w + "]";
        SCOPED_TRACE(typed);
        EXPECT_EQ(words(complete(c.typed)), words(c.offered));
    }
}

} // namespace
