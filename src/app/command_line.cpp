#include "app/command_line.h"

#include "common/received_text.h"
#include "live/live_cli.h"
#include "ranks/ranks_cli.h"
#include "resources/cobrand.h"

#include <QCommandLineParser>

#include <QFileInfo>
#include <QStringList>
#include <algorithm>

namespace {
QString Text(const char* s) {
    return QString::fromUtf8(s);
}

void Print(std::FILE* to, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), to);
    std::fflush(to);
}

// The options Qt's application object takes out of argv (as Qt 6 does on X11 and Wayland), with
// one or two dashes. `value`: the next argument is its value; `inlineValue`: "-style=Fusion"
// is taken too. The X11 ones are harmless on other platforms, which leave them unread.
struct CToolkitOption {
    const char* name;
    bool value;
    bool inlineValue;
};
constexpr CToolkitOption kToolkitOptions[] = {
    {"platform", true, false},
    {"platformpluginpath", true, false},
    {"platformtheme", true, false},
    {"plugin", true, false},
    {"qwindowgeometry", true, false},
    {"qwindowtitle", true, false},
    {"qwindowicon", true, false},
    {"session", true, false},
    {"reverse", false, false},
    {"style", true, true},
    {"stylesheet", true, true},
    {"widgetcount", false, false},
    {"testability", false, false},
    {"qmljsdebugger", true, true},
    {"display", true, false},
    {"geometry", true, false},
    {"title", true, false},
    {"icon", true, false},
    {"name", true, false},
    {"visual", true, false},
    {"nograb", false, false},
    {"dograb", false, false},
    // Read on Windows only; let through so one desktop entry or script serves every system.
    {"fontengine", true, false},
};

const CToolkitOption* FindToolkitOption(const QString& name) {
    for (const CToolkitOption& o : kToolkitOptions)
        if (name == QLatin1String(o.name))
            return &o;
    return nullptr;
}

struct CToolkitSplit {
    QStringList rest;     // the arguments this program reads, argv[0] first
    QString problem;      // a toolkit option without its value
    std::string platform; // the value of -platform, if given
    std::string display;  // the value of -display, if given
};

CToolkitSplit SplitToolkitOptions(const QStringList& args) {
    CToolkitSplit split;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (i == 0 || arg.size() < 2 || arg[0] != QLatin1Char('-')) {
            split.rest << arg;
            continue;
        }
        if (arg == QLatin1String("--")) {
            split.rest << args.mid(i);
            break;
        }
        QString name = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1);
        QString value;
        bool hasValue = false;
        if (const qsizetype eq = name.indexOf(QLatin1Char('=')); eq >= 0) {
            value = name.mid(eq + 1);
            name.truncate(eq);
            hasValue = true;
        }
        const CToolkitOption* option = FindToolkitOption(name);
        if (!option || (hasValue && !option->inlineValue)) {
            split.rest << arg;
            continue;
        }
        if (option->value && !hasValue) {
            if (i + 1 >= args.size()) {
                split.problem = QStringLiteral("option ") + arg + QStringLiteral(" needs a value");
                return split;
            }
            value = args[++i];
        }
        if (name == QLatin1String("platform"))
            split.platform = value.toLocal8Bit().toStdString();
        else if (name == QLatin1String("display"))
            split.display = value.toLocal8Bit().toStdString();
    }
    return split;
}

// The first option (before "--") this program does not know, whole as it was typed; the parser
// would name an unknown single-dash word letter by letter.
QString FirstUnknownOption(const QStringList& args, const QStringList& known) {
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--"))
            break;
        if (arg.size() < 2 || arg[0] != QLatin1Char('-'))
            continue;
        // A value after a known long option is the parser's to refuse.
        const QString name = arg.section(QLatin1Char('='), 0, 0);
        if (!known.contains(name))
            return arg;
    }
    return {};
}

QString Shown(const QString& arg) {
    return QString::fromStdString(QuoteReceived(arg.toLocal8Bit().toStdString(), 200));
}

std::vector<std::string>& CommandArguments() {
    static std::vector<std::string> args;
    return args;
}
} // namespace

const std::vector<std::string>& HeadlessArguments() {
    return CommandArguments();
}

const std::vector<CHeadlessCommand>& HeadlessCommands() {
    // A new display-less command is two lines: the include of its function above, and its
    // entry here, e.g. {"update-lists", "Update the top-site lists and exit.", &UpdateLists}.
    static const std::vector<CHeadlessCommand> commands = {
        {"update-lists",
         "Download the top-site lists of the Ranks tab into its database and exit; "
         "--update-lists=LIST,... chooses them (tranco, majestic, commoncrawl, crux).",
         [] { return UpdateListsCommand(HeadlessArguments()); }, true},
        {"ranks",
         "--ranks SITE... [--csv FILE|-] [--history]: look the sites up in the lists held, "
         "write the Ranks tab's columns (or CSV, or each site's history) and exit.",
         [] { return RanksCommand(HeadlessArguments()); }, true},
        {"live",
         "--live SEED... [--expansion seed|az|questions|prepositions|all] [--sources a,b,...] "
         "[--refresh] [--csv FILE|-] [--xlsx FILE] [--map FILE.svg|FILE.png]: ask the Live "
         "tab's services for the seeds, keep the run in its history, write the list and exit.",
         [] { return LiveCommand(HeadlessArguments()); }, true},
    };
    return commands;
}

CCommandLine ParseCommandLine(int argc, char** argv, std::FILE* out, std::FILE* err) {
    QStringList all;
    for (int i = 0; i < argc; ++i)
        all << QString::fromLocal8Bit(argv[i]);
    const QString exe = all.isEmpty() ? QStringLiteral("lexoria") : QFileInfo(all[0]).fileName();

    CCommandLine result;
    const auto refuse = [&](const QString& text) {
        Print(err, exe + QStringLiteral(": ") + text + QStringLiteral(" (try --help)\n"));
        result.action = CCommandLine::EAction::Exit;
        result.exitCode = 2;
        return result;
    };
    CToolkitSplit split = SplitToolkitOptions(all);
    if (!split.problem.isEmpty())
        return refuse(Shown(split.problem));
    result.platform = std::move(split.platform);
    result.display = std::move(split.display);
    QStringList args = split.rest;
    // A command that reads its own arguments takes everything after its option.
    CommandArguments().clear();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString name = args[i].section(QLatin1Char('='), 0, 0);
        const auto own = std::find_if(
            HeadlessCommands().begin(), HeadlessCommands().end(), [&](const CHeadlessCommand& c) {
                return c.ownArguments && name == QStringLiteral("--") + Text(c.option);
            });
        if (own == HeadlessCommands().end())
            continue;
        if (args[i].contains(QLatin1Char('=')))
            CommandArguments().push_back(
                args[i].section(QLatin1Char('='), 1).toLocal8Bit().toStdString());
        for (qsizetype j = i + 1; j < args.size(); ++j)
            CommandArguments().push_back(args[j].toLocal8Bit().toStdString());
        args = args.mid(0, i);
        args << name;
        break;
    }

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Keyword suggestions, a keyword pad, link and site popularity.\n"
                       "Qt's standard options (-style, -platform, -display, -reverse, ...) are "
                       "taken too."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    parser.addOption(help);
    parser.addOption(version);
    for (const CHeadlessCommand& c : HeadlessCommands())
        parser.addOption(QCommandLineOption(Text(c.option), Text(c.description)));

    QStringList known;
    for (const QCommandLineOption& o : {help, version})
        for (const QString& name : o.names())
            known << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
    for (const CHeadlessCommand& c : HeadlessCommands())
        known << QStringLiteral("--") + Text(c.option);
    if (const QString unknown = FirstUnknownOption(args, known); !unknown.isEmpty())
        return refuse(QStringLiteral("Unknown option: ") + Shown(unknown));
    if (!parser.parse(args))
        return refuse(Shown(parser.errorText()));
    if (!parser.positionalArguments().isEmpty())
        return refuse(QStringLiteral("unexpected argument '") +
                      Shown(parser.positionalArguments().first()) + QStringLiteral("'"));
    if (parser.isSet(help)) {
        // The parser names the program after the application object's arguments, when one
        // exists; the help names it as it was started.
        QString text = parser.helpText();
        const qsizetype from = text.indexOf(QStringLiteral("Usage: "));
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
    for (const CHeadlessCommand& c : HeadlessCommands()) {
        if (parser.isSet(Text(c.option))) {
            result.action = CCommandLine::EAction::RunHeadless;
            result.command = &c;
            return result;
        }
    }
    return result;
}
