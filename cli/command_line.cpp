/*
 * Parses the command line in two stages. runCommandLine() reads only the tool's own options and
 * the command's name, then runCommand() parses what follows with a second parser built from that
 * command's declaration. Help, usage errors and the checks on values and arguments are handled
 * here, so a command's run function starts only after they pass. Both parsers share configure(),
 * and both the parser setup and the repeat check take their options from optionsOf().
 */
#include "command_line.h"

#include "cli_support.h"
#include "command_registry.h"
#include "invocation.h"

#include <QCommandLineParser>

#include <algorithm>
#include <cstdio>

namespace snapvane::cli {

namespace {

// Used for defining the options as well as for looking them up; helpName is also the word that
// runCommandLine() accepts as a command.
const QString helpName = QStringLiteral("help");
const QString versionName = QStringLiteral("version");

// The long name stands last, which add() and runCommand() rely on when they take names().last()
// for messages and lookups.
QCommandLineOption helpOption() {
    return {{QStringLiteral("h"), helpName}, QStringLiteral("Show this help.")};
}

// One parser setup for the tool and its commands. "-event" reads as "--event": a single dash
// with a word is a slip for the long option far more often than a bundle of one-letter ones.
void configure(QCommandLineParser& parser) {
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption(helpOption());
}

// addOption() returns false when a name is already taken, for example by a command that declares
// its own "help". That is an error in the declarations and not in the user's input, so the program
// aborts.
void add(QCommandLineParser& parser, const QCommandLineOption& option) {
    if (!parser.addOption(option))
        qFatal("snapvane-cli: option --%s is declared twice", qPrintable(option.names().last()));
}

// Turns "x" into "-x" and "event" into "--event".
QString dashed(const QString& name) {
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// Qt's messages read "Unknown options: a, b." without dashes; ours name them as typed and follow
// the tool's lower-case style.
QString parseError(const QCommandLineParser& parser) {
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        QStringList shown;
        for (const QString& name : unknown)
            shown << dashed(name);
        return (unknown.size() == 1 ? QStringLiteral("unknown option ")
                                    : QStringLiteral("unknown options ")) +
               shown.join(QStringLiteral(", "));
    }
    // Reached for errors other than unknown options: "Missing value after '--event'." becomes
    // "missing value after '--event'", ready to follow the "snapvane-cli NAME: " prefix. The
    // emptiness check guards the access to text[0].
    QString text = parser.errorText();
    if (!text.isEmpty())
        text[0] = text[0].toLower();
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

// Qt starts its help with "Usage: " and the program path as typed; ours names the command.
QString withUsageLine(const QString& help, const QString& usage) {
    // Only the first line is replaced; mid(end) starts at its newline, so the description and the
    // option list follow unchanged.
    const qsizetype end = help.indexOf(QLatin1Char('\n'));
    return usage + (end < 0 ? QStringLiteral("\n") : help.mid(end));
}

// The first pass finds the longest name, the second pads every name to that width so that the
// summaries line up in one column.
QString commandList() {
    qsizetype width = 0;
    for (const Command& command : CommandRegistry::all())
        width = std::max(width, command.name.size());
    QString list;
    for (const Command& command : CommandRegistry::all())
        list +=
            QStringLiteral("  %1  %2\n").arg(command.name.leftJustified(width), command.summary);
    return list;
}

QString toolHelp(const QCommandLineParser& parser) {
    return withUsageLine(parser.helpText(),
                         QStringLiteral("usage: snapvane-cli [options] COMMAND [ARGS...]")) +
           QStringLiteral("\nCommands:\n") + commandList() +
           QStringLiteral(
               "\n'snapvane-cli COMMAND --help' shows a command's options and arguments.\n"
               "Exit codes: 0 done, 1 failure, 2 wrong arguments, 3 not an image or text too long "
               "for a QR code,\n4 wrong credentials, 5 some photos refused, 130 upload cancelled "
               "with Ctrl-C.\n");
}

int toolUsageError(const QString& reason) {
    printError(QStringLiteral("snapvane-cli: %1").arg(reason));
    printError(QStringLiteral("Try 'snapvane-cli --help' for more information."));
    return exitUsage;
}

void writeOut(const QString& text) {
    std::fputs(text.toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// The service options are added here and not in each command, so the parser, the help and the
// check for repeated values all see the same list.
QList<QCommandLineOption> optionsOf(const Command& command) {
    QList<QCommandLineOption> options = command.options;
    if (command.usesService)
        options += serviceOptionDefinitions();
    return options;
}

// Used for running a command as well as for its help, so the help lists exactly what the parser
// accepts.
void defineCommand(QCommandLineParser& parser, const Command& command) {
    configure(parser);
    parser.setApplicationDescription(
        command.details.isEmpty() ? command.summary
                                  : command.summary + QStringLiteral("\n") + command.details);
    for (const QCommandLineOption& option : optionsOf(command))
        add(parser, option);
    for (const Argument& argument : command.arguments)
        parser.addPositionalArgument(argument.name, argument.description);
}

// helpText() needs only the definitions, so a fresh parser that has parsed nothing is enough, and
// "help NAME" can use this too.
QString commandHelp(const Command& command) {
    QCommandLineParser parser;
    defineCommand(parser, command);
    return withUsageLine(parser.helpText(), usageLine(command));
}

// The checks run in a fixed order: syntax, help, repeated values, number of arguments, empty
// arguments. The first one that fails decides the message.
int runCommand(const Command& command, const QStringList& arguments) {
    QCommandLineParser parser;
    defineCommand(parser, command);
    // parse() skips the first entry as the program's name, so one is put in front; without it the
    // command's first argument would be lost. Unlike process(), parse() leaves reporting errors
    // and exiting to this code.
    if (!parser.parse(QStringList{QStringLiteral("snapvane-cli")} + arguments))
        return reportUsageError(command, parseError(parser));
    // Comes before the argument checks so that "--help" works without the required arguments. An
    // unknown option beside it is still an error, because parsing came first.
    if (parser.isSet(helpName)) {
        writeOut(commandHelp(command));
        return exitOk;
    }
    // Qt would quietly take the last of repeated values; a repeated --event is more likely a
    // mistake than a correction.
    for (const QCommandLineOption& option : optionsOf(command)) {
        // An option without a value name is a plain switch, and repeating it changes nothing, so
        // only options that take a value are checked.
        if (!option.valueName().isEmpty() && parser.values(option.names().last()).size() > 1)
            return reportUsageError(
                command,
                QStringLiteral("%1 is given more than once").arg(dashed(option.names().last())));
    }
    const QStringList positional = parser.positionalArguments();
    const qsizetype declared = qsizetype(command.arguments.size());
    if (positional.size() < declared) {
        QStringList missing;
        // Starts at the first argument not given: with two declared and one given, only the second
        // is named.
        for (qsizetype i = positional.size(); i < declared; ++i)
            missing << command.arguments[std::size_t(i)].name;
        return reportUsageError(
            command, QStringLiteral("missing %1").arg(missing.join(QStringLiteral(" "))));
    }
    // Index "declared" is the first surplus argument, and it exists because size() is larger.
    if (positional.size() > declared)
        return reportUsageError(
            command, QStringLiteral("unexpected argument '%1'").arg(positional[declared]));
    for (qsizetype i = 0; i < declared; ++i) {
        // An empty argument still counts as given, for example "" from an unset shell variable, so
        // the count check above lets it through.
        if (positional[i].isEmpty())
            return reportUsageError(
                command, QStringLiteral("%1 is empty").arg(command.arguments[std::size_t(i)].name));
    }
    return command.run(Invocation(command, parser));
}

} // namespace

// Expects the program's name as the first entry, as parse() does, and returns the exit code.
int runCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    configure(parser);
    parser.setApplicationDescription(
        QStringLiteral("Snapvane for scripts and terminals: the same account, keyring and upload "
                       "as the app."));
    // Everything from the command's name on is the command's to parse.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    add(parser, {versionName, QStringLiteral("Show the version.")});
    if (!parser.parse(arguments))
        return toolUsageError(parseError(parser));
    // Asked before the version, so help wins when both options are given.
    if (parser.isSet(helpName)) {
        writeOut(toolHelp(parser));
        return exitOk;
    }
    if (parser.isSet(versionName)) {
        writeOut(QStringLiteral("snapvane-cli %1\n").arg(QStringLiteral(SNAPVANE_VERSION)));
        return exitOk;
    }
    QStringList rest = parser.positionalArguments();
    if (rest.isEmpty()) {
        // With no command given the help goes to stderr, which keeps stdout empty for a script
        // reading it, and the exit code reports wrong usage.
        std::fputs(toolHelp(parser).toUtf8().constData(), stderr);
        return exitUsage;
    }
    // Removes the name, so for "login --event 5" only "--event 5" is left in rest for
    // runCommand().
    const QString name = rest.takeFirst();
    if (name == helpName) {
        if (rest.isEmpty()) {
            writeOut(toolHelp(parser));
            return exitOk;
        }
        // Exactly one name is accepted: "help a b" leaves the pointer null and is reported as no
        // command 'a b'.
        const Command* command = rest.size() == 1 ? CommandRegistry::find(rest.first()) : nullptr;
        if (!command)
            return toolUsageError(
                QStringLiteral("no command '%1'").arg(rest.join(QLatin1Char(' '))));
        writeOut(commandHelp(*command));
        return exitOk;
    }
    const Command* command = CommandRegistry::find(name);
    if (!command)
        return toolUsageError(QStringLiteral("unknown command '%1'").arg(name));
    return runCommand(*command, rest);
}

} // namespace snapvane::cli
