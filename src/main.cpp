/*
 * Program entry point. A script command runs without a display under QCoreApplication, and its
 * output is printed. Otherwise the command line is checked for help, version or unknown arguments
 * before any display is opened. Then the GUI starts: the data and config folders are found, the
 * single-instance lock is taken, the mail system and Form1 are built, termination and session-end
 * are wired to the form's unload, the events are loaded and the event loop runs.
 */
#include "cli/scriptcommand.h"
#include "engine/fileerror.h"
#include "mainwindow/form1.h"
#include "platform/appicons.h"
#include "platform/datafolder.h"
#include "platform/lazymailsystem.h"
#include "platform/messagedialog.h"
#include "platform/programlauncher.h"
#include "platform/sessionplatform.h"
#include "platform/singleinstance.h"
#include "platform/systemclock.h"
#include "platform/terminationwatcher.h"

#include <QApplication>
#include <QDir>
#include <QSessionManager>
#include <QSystemTrayIcon>

#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage = "Usage: kalvor [--tray]\n"
                               "       kalvor COMMAND [OPTIONS]\n"
                               "Keeps a list of timed events and carries each one out when it falls due: shows a\n"
                               "message, starts a program or sends a mail.\n"
                               "\n"
                               "  --tray      start in the notification area, without the window (as at login)\n"
                               "  --help      show this text and end\n"
                               "  --version   show the version and end\n"
                               "\n"
                               "Qt's own options (-platform, -display, -style ...) are taken as well.\n";

// What the command line asks for; Qt's own options are left for QApplication.
struct CommandLine {
    // Run is the default, so a bare "kalvor" starts the program.
    enum class Request { Run, Help, Version, Refused } request = CommandLine::Request::Run;
    bool tray = false;
    std::string refused; // the argument not understood
};

CommandLine readCommandLine(int argc, char* argv[]) {
    // QGuiApplication's and QApplication's options, with those that take a value.
    static const std::set<std::string> qtOptions = {"-reverse", "-nograb", "-dograb", "-sync", "-widgetcount"};
    static const std::set<std::string> qtOptionsWithValue = {
        "-platform",     "-platformpluginpath", "-platformtheme", "-plugin", "-qwindowgeometry",
        "-qwindowicon",  "-qwindowtitle",       "-session",       "-style",  "-stylesheet",
        "-display",      "-geometry",           "-name",          "-title",  "-visual",
        "-qmljsdebugger"};
    CommandLine line;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // For example, "--platform" is rewritten to "-platform". Unknown double-dash words keep
        // their form and are refused further down.
        if (arg.rfind("--", 0) == 0 && qtOptionsWithValue.count(arg.substr(1)) + qtOptions.count(arg.substr(1)) > 0)
            arg = arg.substr(1); // Qt takes its options with two dashes too
        // The part before '=' lets "-style=fusion" be recognised by its option name.
        const std::string name = arg.substr(0, arg.find('='));
        if (arg == "--help" || arg == "-h")
            line.request = CommandLine::Request::Help;
        else if (arg == "--version" || arg == "-v")
            line.request = line.request == CommandLine::Request::Help ? line.request : CommandLine::Request::Version;
        else if (arg == "--tray")
            line.tray = true;
        else if (qtOptions.count(arg) > 0 || qtOptionsWithValue.count(name) > 0)
            i += qtOptionsWithValue.count(arg) > 0 ? 1 : 0;
        else
            return {CommandLine::Request::Refused, false, arg};
    }
    return line;
}

// A command for scripts: run without a display, and printed. Nothing when Kalvor itself is to
// start ("show" with none running).
std::optional<int> runScriptCommand(int argc, char* argv[]) {
    // QCoreApplication needs no display, so script commands also work from a terminal without one.
    QCoreApplication app(argc, argv);
    kalvor::platform::SystemClock clock;
    kalvor::cli::ScriptEnvironment environment;
    environment.clock = &clock;
    try {
        environment.dataFolder = kalvor::platform::dataFolder();
    } catch (const kalvor::FileError& e) {
        std::fprintf(stderr, "kalvor: Kalvor cannot keep its files: %s\n", e.what());
        return kalvor::cli::Failed;
    }
    const std::vector<std::string> words(argv + 1, argv + argc);
    const int status = kalvor::cli::runScriptCommand(words, environment);
    // The command writes into buffers, and these are printed only after it returns, standard
    // output first.
    std::fwrite(environment.out.data(), 1, environment.out.size(), stdout);
    std::fwrite(environment.err.data(), 1, environment.err.size(), stderr);
    if (status == kalvor::cli::StartKalvor)
        return std::nullopt;
    return status;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc > 1 && kalvor::cli::isScriptCommand(argv[1])) {
        if (const std::optional<int> status = runScriptCommand(argc, argv))
            return *status;
        // Dropping the arguments keeps the script command's words from being read as options
        // below.
        argc = 1; // "show" with no Kalvor running starts it
    }
    // Answered without a display: scripts and terminals ask these.
    const CommandLine commandLine = readCommandLine(argc, argv);
    switch (commandLine.request) {
    case CommandLine::Request::Help:
        std::printf("%s\n%s", kUsage, kalvor::cli::kScriptUsage);
        return 0;
    case CommandLine::Request::Version:
        std::printf("Kalvor %s\n", KALVOR_VERSION);
        return 0;
    case CommandLine::Request::Refused:
        std::fprintf(stderr, "kalvor: unknown argument '%s'\n%s", commandLine.refused.c_str(), kUsage);
        // Exit status 2 marks a usage error. Help and version exit with 0, and startup failures
        // below exit with 1.
        return 2;
    case CommandLine::Request::Run:
        break;
    }
    // On a Wayland session, through XWayland where it runs: see choosePlatformForSession().
    kalvor::platform::choosePlatformForSession();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kalvor"));
    QApplication::setDesktopFileName(QStringLiteral(KALVOR_ID));
    QApplication::setWindowIcon(kalvor::platform::programIcon());
    // Kalvor lives on in the tray with no window shown.
    QApplication::setQuitOnLastWindowClosed(false);

    using kalvor::platform::MessageDialog;
    kalvor::platform::SystemClock clock;
    kalvor::platform::ProgramLauncher programs;
    kalvor::Form1::Setup setup;
    QDir config;
    // The folders are needed before anything else. Since no window exists yet, a failure is shown
    // with no parent and the program ends.
    try {
        setup.dataFolder = kalvor::platform::dataFolder();
        config.setPath(QString::fromStdString(kalvor::platform::configFolder().string()));
        setup.placementFile = config.filePath(QStringLiteral("Kalvor.ini"));
    } catch (const kalvor::FileError& e) {
        MessageDialog::showFileError(nullptr, QStringLiteral("Kalvor cannot keep its files."), e.what());
        return 1;
    }
    // One copy per event file, whatever session or runtime folder it was started from.
    kalvor::platform::SingleInstance instance(setup.dataFolder);
    // A script's command may hold the lock for a moment: it is waited for.
    switch (instance.acquire(std::chrono::milliseconds(2000))) {
    case kalvor::platform::SingleInstance::Outcome::Acquired:
        break;
    case kalvor::platform::SingleInstance::Outcome::HeldByAnother:
        MessageDialog::show(nullptr, QStringLiteral("You may not run more than one copy of Kalvor!"),
                            QStringLiteral("Kalvor..."), kalvor::MessageStyle::Critical);
        return 1;
    case kalvor::platform::SingleInstance::Outcome::Failed:
        // Without the lock two copies could carry out the same events: Kalvor does not start.
        MessageDialog::showFileError(nullptr, QStringLiteral("Kalvor cannot make sure that it runs only once."),
                                     instance.failure());
        return 1;
    }
    // The mail settings and contacts files are kept in the config folder, next to Kalvor.ini.
    kalvor::platform::LazyMailSystem mail(config.filePath(QStringLiteral("mail.ini")),
                                          config.filePath(QStringLiteral("contacts.vcf")));
    setup.clock = &clock;
    setup.programs = &programs;
    setup.mail = &mail;
    // Tray availability is asked each time the lambda is called, not fixed at startup.
    setup.trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    setup.startInTray = commandLine.tray;
    setup.serveScripts = true;

    kalvor::Form1 form(setup);
    kalvor::platform::TerminationWatcher termination;
    // An outside termination request and the session manager's commit-data request both lead to
    // the same session-end unload of the form.
    QObject::connect(&termination, &kalvor::platform::TerminationWatcher::terminationRequested, &form,
                     [&form] { form.queryUnload(kalvor::Form1::SessionEnd); });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &form,
                     [&form](QSessionManager&) { form.queryUnload(kalvor::Form1::SessionEnd); });
    // The events are loaded only after the lock is held and the unload paths are connected; exec()
    // then runs until the application quits.
    form.load();
    return QApplication::exec();
}
