#include "programlauncher.h"

#include "windowstyle.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <algorithm>

namespace kalvor::platform {

bool ProgramLauncher::start(const std::string& commandLine, const std::string& directory, int windowStyle) {
    QStringList arguments = QProcess::splitCommand(QString::fromStdString(commandLine));
    if (arguments.isEmpty())
        return false;
    QString program = arguments.takeFirst();
    const QString workingDirectory = QString::fromStdString(directory);
    if (!workingDirectory.isEmpty() && !QFileInfo(workingDirectory).isDir())
        return false;
    // A program named without a folder is looked for in its starting directory first (changing to
    // that directory and starting it from there would find it), then on the PATH.
    if (!program.contains(QLatin1Char('/')) && !workingDirectory.isEmpty()) {
        const QFileInfo local(QDir(workingDirectory).filePath(program));
        if (local.isFile() && local.isExecutable())
            program = local.absoluteFilePath();
    }
    qint64 pid = 0;
    if (!QProcess::startDetached(program, arguments,
                                 workingDirectory.isEmpty() ? QDir::currentPath() : workingDirectory, &pid))
        return false;
    applyWindowStyleLater(pid, program, windowStyle);
    return true;
}

QString ProgramLauncher::quotedProgram(const QString& path) {
    const bool plain =
        std::none_of(path.begin(), path.end(), [](QChar c) { return c.isSpace() || c == QLatin1Char('"'); });
    if (plain && !path.isEmpty())
        return path;
    // Within quotes, a quote of its own is written three times (QProcess::splitCommand's rule).
    QString quoted = path;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace kalvor::platform
