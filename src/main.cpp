#include "engine/fileerror.h"
#include "mainwindow/form1.h"
#include "platform/appicons.h"
#include "platform/datafolder.h"
#include "platform/mail/smtpmailsystem.h"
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

int main(int argc, char* argv[]) {
    // On a Wayland session, through XWayland where it runs: see choosePlatformForSession().
    kalvor::platform::choosePlatformForSession();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kalvor"));
    QApplication::setDesktopFileName(QStringLiteral("kalvor"));
    QApplication::setWindowIcon(kalvor::platform::programIcon());
    // Kalvor lives on in the tray with no window shown.
    QApplication::setQuitOnLastWindowClosed(false);

    using kalvor::platform::MessageDialog;
    kalvor::platform::SystemClock clock;
    kalvor::platform::ProgramLauncher programs;
    kalvor::Form1::Setup setup;
    QDir config;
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
    switch (instance.acquire()) {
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
    kalvor::platform::SmtpMailSystem mail(config.filePath(QStringLiteral("mail.ini")),
                                          config.filePath(QStringLiteral("contacts.vcf")));
    setup.clock = &clock;
    setup.programs = &programs;
    setup.mail = &mail;
    setup.trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };

    kalvor::Form1 form(setup);
    kalvor::platform::TerminationWatcher termination;
    QObject::connect(&termination, &kalvor::platform::TerminationWatcher::terminationRequested, &form,
                     [&form] { form.queryUnload(kalvor::Form1::SessionEnd); });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &form,
                     [&form](QSessionManager&) { form.queryUnload(kalvor::Form1::SessionEnd); });
    form.load();
    return QApplication::exec();
}
