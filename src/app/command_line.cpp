/*
 * Turns argv into one decision for the caller: open the window, exit with a status, or run a
 * command. The command table feeds both the parser and the final lookup, so one entry is enough to
 * be accepted, listed in the help and found. The tests run in a fixed order and the first that
 * matches decides: parse error, stray argument, help, version, command.
 */
#include "app/command_line.h"

#include "ranks/ranks_cli.h"
#include "resources/cobrand.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QStringList>

namespace {
QString Text(const char* s) {
    return QString::fromUtf8(s);
}

// Flushed at once, so the text is out before the caller goes on to end the program.
void Print(std::FILE* to, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), to);
    std::fflush(to);
}
} // namespace

// Built on the first call and kept until the program ends; results point into it, so its entries
// must not move.
const std::vector<CHeadlessCommand>& HeadlessCommands() {
    // A new display-less command is two lines: the include of its function above, and its
    // entry here, e.g. {"update-lists", "Update the top-site lists and exit.", &UpdateLists}.
    static const std::vector<CHeadlessCommand> commands = {
        {"update-lists", "Download the top-site lists of the Ranks tab into its database and exit.",
         &UpdateListsCommand},
    };
    return commands;
}

CCommandLine ParseCommandLine(int argc, char** argv, std::FILE* out, std::FILE* err) {
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    // "/opt/bin/tool" gives "tool"; the fixed name serves an empty argv.
    const QString exe = args.isEmpty() ? QStringLiteral("lexoria") : QFileInfo(args[0]).fileName();

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Keyword suggestions, a keyword pad, link and site popularity."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    parser.addOption(help);
    parser.addOption(version);
    for (const CHeadlessCommand& c : HeadlessCommands())
        parser.addOption(QCommandLineOption(Text(c.option), Text(c.description)));

    CCommandLine result;
    // parse() only reports failure, where process() would end the program itself.
    if (!parser.parse(args)) {
        Print(err,
              exe + QStringLiteral(": ") + parser.errorText() + QStringLiteral(" (try --help)\n"));
        result.action = CCommandLine::EAction::Exit;
        result.exitCode = 2;
        return result;
    }
    if (!parser.positionalArguments().isEmpty()) {
        Print(err, exe + QStringLiteral(": unexpected argument '") +
                       parser.positionalArguments().first() + QStringLiteral("' (try --help)\n"));
        result.action = CCommandLine::EAction::Exit;
        result.exitCode = 2;
        return result;
    }
    if (parser.isSet(help)) {
        // The parser names the program after the application object's arguments, when one
        // exists; the help names it as it was started.
        QString text = parser.helpText();
        const qsizetype from = text.indexOf(QStringLiteral("Usage: "));
        // 7 is the length of "Usage: ". In "Usage: app [options]" from is 0 and to is 10, so the 3
        // characters at 7 are replaced; without the heading to is -1 and the text stays.
        const qsizetype to = from < 0 ? -1 : text.indexOf(QLatin1Char(' '), from + 7);
        if (to > 0)
            text.replace(from + 7, to - from - 7, exe);
        Print(out, text);
        result.action = CCommandLine::EAction::Exit;
        return result;
    }
    if (parser.isSet(version)) {
        Print(out, QStringLiteral("Lexoria ") + QString::fromStdString(ProgramVersion()) +
                       QStringLiteral("\n"));
        result.action = CCommandLine::EAction::Exit;
        return result;
    }
    // With several commands given, table order decides, not argv order.
    for (const CHeadlessCommand& c : HeadlessCommands()) {
        if (parser.isSet(Text(c.option))) {
            result.action = CCommandLine::EAction::RunHeadless;
            result.command = &c;
            return result;
        }
    }
    // No option given: action keeps its default, RunWindow.
    return result;
}
