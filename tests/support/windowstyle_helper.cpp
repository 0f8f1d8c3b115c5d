// Starts itself as a program with a window, in a given window style, as a run-program event would:
//   windowstyle_helper STYLE TITLE      start a copy showing a window titled TITLE, then wait
//   windowstyle_helper --window TITLE   show a window titled TITLE until ended
//   windowstyle_helper STYLE --run COMMAND   start the command line in that style, then wait
#include "platform/programlauncher.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <string>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc == 4 && QByteArray(argv[2]) == "--run") {
        if (!kalvor::platform::ProgramLauncher().start(argv[3], "", std::stoi(argv[1])))
            return 1;
        QTimer::singleShot(6000, &app, &QCoreApplication::quit);
        return app.exec();
    }
    if (argc != 3)
        return 2;
    const QString title = QString::fromLocal8Bit(argv[2]);
    if (QByteArray(argv[1]) == "--window") {
        QWidget window;
        window.setWindowTitle(title);
        window.resize(240, 120);
        window.show();
        return app.exec();
    }
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    if (!kalvor::platform::ProgramLauncher().start("\"" + self + "\" --window " + argv[2], "", std::stoi(argv[1])))
        return 1;
    // The style is given while the event loop turns, as it does in Kalvor.
    QTimer::singleShot(6000, &app, &QCoreApplication::quit);
    return app.exec();
}
