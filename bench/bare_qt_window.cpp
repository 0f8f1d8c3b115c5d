// A bare Qt Widgets program of the main window's shape, for the memory benchmark to set Kalvor's
// resident size beside: a main window with a toolbar of six buttons, a two-column tree, a status
// bar with two panels, a tray icon and a one-second timer.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    QToolBar* toolbar = window.addToolBar(QStringLiteral("toolbar"));
    for (const char* name :
         {"list-add", "document-edit", "list-remove", "help-about", "window-minimize", "application-exit"})
        toolbar->addAction(QIcon::fromTheme(QLatin1String(name)), QLatin1String(name));
    auto* tree = new QTreeWidget;
    tree->setHeaderLabels({QStringLiteral("Event"), QStringLiteral("Next Occurrence")});
    window.setCentralWidget(tree);
    window.statusBar()->addWidget(new QLabel(QStringLiteral("No Events")), 1);
    auto* clock = new QLabel;
    window.statusBar()->addPermanentWidget(clock);
    QSystemTrayIcon tray(window.style()->standardIcon(QStyle::SP_ComputerIcon));
    tray.setVisible(QSystemTrayIcon::isSystemTrayAvailable());
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, clock, [clock] { clock->setText(QStringLiteral("8:00 AM")); });
    timer.start(1000);
    window.resize(378, 221);
    window.show();
    return QApplication::exec();
}
