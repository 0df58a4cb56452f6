// SPDX-License-Identifier: MIT
#include "app/CommandParser.h"

#include "app/Numbers.h"
#include "platform/Log.h"

#include <cstdio>

namespace app {

CommandParser::CommandParser(std::string command, std::string synopsis, std::string help)
    : command_(std::move(command))
    , synopsis_(std::move(synopsis))
    , help_(std::move(help))
{
    // "-bogus" is one unknown option, not six single-letter ones.
    parser_.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Every parser takes -h and --help; parse() answers them before it checks positional
    // arguments, so help wins even over stray ones.
    parser_.addOption(QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")}));
}

void CommandParser::addOption(const QStringList& names, const QString& valueName)
{
    // The description stays empty: --help prints the handwritten help_, never a generated text.
    parser_.addOption(QCommandLineOption(names, QString(), valueName));
}

void CommandParser::addVerboseOption()
{
    // Only a parser that declared --verbose lets parse() switch the log route; verbose_ records
    // that it was declared.
    verbose_ = true;
    addOption({QStringLiteral("verbose")});
}

QStringList CommandParser::arguments(int argc, char** argv)
{
    QStringList list;
    list.reserve(argc);
    for (int i = 0; i < argc; ++i)
        list.append(QString::fromLatin1(argv[i]));
    return list;
}

std::optional<int> CommandParser::parse(int argc, char** argv, int positionals)
{
    const QStringList args = arguments(argc, argv);
    if (!parser_.parse(args)) {
        const QStringList unknown = parser_.unknownOptionNames();
        // An unknown option is reported before any other error, and only the first one is named.
        if (!unknown.isEmpty()) {
            // The parser keeps the name without its dashes: give it back as typed.
            const QString name = unknown.first();
            QString typed = (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
            // Looks for how the name was typed, stopping at "--" since nothing after it is an
            // option; e.g. "-bogus=3" gives back "-bogus" instead of the default "--bogus".
            for (qsizetype i = 1; i < args.size(); ++i) {
                const QString& a = args[i];
                if (a == QStringLiteral("--"))
                    break;
                if (a == QStringLiteral("-") + name || a.startsWith(QStringLiteral("-") + name + QStringLiteral("="))
                    || a == QStringLiteral("--") + name || a.startsWith(QStringLiteral("--") + name + QStringLiteral("="))) {
                    typed = a.section(QLatin1Char('='), 0, 0);
                    break;
                }
            }
            return failWithUsage("unknown option '" + bytes(typed) + "'");
        }
        // A missing value: the toolkit's own sentence, in our form.
        QString text = parser_.errorText();
        // The toolkit's sentence loses its closing period and its leading capital to fit "command:
        // message".
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
        if (!text.isEmpty())
            text[0] = text[0].toLower();
        return failWithUsage(bytes(text));
    }
    if (parser_.isSet(QStringLiteral("help"))) {
        std::fputs(help_.c_str(), stdout);
        return 0;
    }
    const QStringList extra = parser_.positionalArguments();
    // E.g. with positionals 1 and arguments "a b": extra.size() is 2 > 1, and extra.at(1), "b", is
    // named.
    if (extra.size() > positionals)
        return failWithUsage("unexpected argument '" + bytes(extra.at(positionals)) + "'");
    // The route changes only after a parse that succeeded and asked for no help, so a refused
    // command line keeps the default route.
    if (verbose_ && parser_.isSet(QStringLiteral("verbose")))
        platform::setLogRoute(platform::LogRoute::JournalAndStderr);
    return std::nullopt;
}

int CommandParser::fail(const std::string& message) const
{
    std::fprintf(stderr, "%s: %s\n", command_.c_str(), message.c_str());
    return 2;
}

int CommandParser::failWithUsage(const std::string& message) const
{
    fail(message);
    std::fputs(synopsis_.c_str(), stderr);
    return 2;
}

std::optional<int> CommandParser::readBalance(double* balance) const
{
    if (!isSet(QStringLiteral("balance")))
        return std::nullopt;
    const std::string text = value(QStringLiteral("balance"));
    const auto b = parseDecimalNumber(text, true);
    // The bounds are inclusive: -1 and 1 are accepted, 1.01 is not; on refusal *balance is left as
    // it was.
    if (!b || *b < -1 || *b > 1)
        return fail("--balance takes a number from -1 to 1 in decimal digits, not '" + text + "'");
    *balance = *b;
    return std::nullopt;
}

std::optional<int> CommandParser::readSeed(std::optional<uint64_t>* seed) const
{
    if (!isSet(QStringLiteral("seed")))
        return std::nullopt;
    const std::string text = value(QStringLiteral("seed"));
    const auto s = parseWholeNumber(text);
    // Anything parseWholeNumber refuses is reported with the full unsigned 64-bit range; on
    // refusal *seed is left as it was.
    if (!s)
        return fail("--seed takes a whole number in decimal digits (0 to 18446744073709551615), not '" + text + "'");
    *seed = *s;
    return std::nullopt;
}

} // namespace app
