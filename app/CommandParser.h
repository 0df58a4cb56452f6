// SPDX-License-Identifier: MIT
#pragma once
// CommandParser: the toolkit's command-line parser with this program's answers
// to mistakes. An unknown option, a stray argument or a missing value is one line
// naming it, then the usage, and exit status 2; --help prints the command's help
// on stdout and exit status 0. Every command (and the window's own options) reads
// its arguments through one of these, so all of them answer alike.
//
// Arguments are taken byte for byte (each byte one Latin-1 character), so a path
// that is not valid in the locale's encoding reaches the command unchanged;
// bytes() gives a value back as the bytes that were typed.
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>

namespace app {

class CommandParser {
public:
    // command: the words that name it in messages ("noisebed render"); synopsis:
    // the usage line(s) shown after a mistake; help: the whole --help text.
    CommandParser(std::string command, std::string synopsis, std::string help);

    // Declares an option: names and, for an option that takes a value, the value's name.
    void addOption(const QStringList& names, const QString& valueName = {});
    // Declares --verbose: when given, the program's log goes to stderr as well as to the journal.
    void addVerboseOption();

    // Reads argv[1..] (argv[0] is the program or command name). Allows up to
    // `positionals` arguments that are not options. Returns an exit status when
    // the caller should stop now: 0 after --help, 2 after a mistake (reported).
    std::optional<int> parse(int argc, char** argv, int positionals = 0);

    bool isSet(const QString& name) const { return parser_.isSet(name); }
    // The last value given to the option, as typed.
    std::string value(const QString& name) const { return bytes(parser_.value(name)); }
    QStringList positionalArguments() const { return parser_.positionalArguments(); }

    // The two choices of every command that makes the main sound, read where
    // given: --balance (-1 to 1) and --seed (a whole number). A bad value is
    // reported and 2 returned; otherwise nothing is returned.
    std::optional<int> readBalance(double* balance) const;
    std::optional<int> readSeed(std::optional<uint64_t>* seed) const;

    // Reports "<command>: <message>" on one line of stderr; returns 2.
    int fail(const std::string& message) const;
    // The same, followed by the usage: for arguments that make no sense at all.
    int failWithUsage(const std::string& message) const;

    static std::string bytes(const QString& text) { return text.toLatin1().toStdString(); }
    static QStringList arguments(int argc, char** argv);

private:
    std::string command_;
    std::string synopsis_;
    std::string help_;
    bool verbose_ = false;
    QCommandLineParser parser_;
};

} // namespace app
