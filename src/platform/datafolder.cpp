/*
 * Finds Kalvor's folders for data and for settings under the user's standard writable locations,
 * creating a missing one for its owner alone; every failure is thrown as FileError.
 */
#include "datafolder.h"

#include "engine/fileerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace kalvor::platform {

namespace {

QString kalvorFolderIn(QStandardPaths::StandardLocation location) {
    const QString base = QStandardPaths::writableLocation(location);
    // An empty writable location means Qt could not work out the home folder; without this check
    // the folder would become the relative path "Kalvor" in the working folder.
    if (base.isEmpty())
        throw FileError("Cannot find a folder for Kalvor's files: the home folder is unknown.");
    return QDir(base).filePath(QStringLiteral("Kalvor"));
}

// Kalvor's folder in the location, created readable by the user only (whatever the umask) when
// missing.
std::filesystem::path privateFolderIn(QStandardPaths::StandardLocation location) {
    const QString folder = kalvorFolderIn(location);
    // An existing folder is returned as it is: its permissions are not changed here.
    if (!QDir(folder).exists()) {
        const QString parent = QFileInfo(folder).absolutePath();
        if (!QDir().mkpath(parent) || !QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            throw FileError("Cannot create the folder " + folder.toStdString() + ".");
    }
    return std::filesystem::path(folder.toStdString());
}

} // namespace

std::filesystem::path dataFolder() {
    return privateFolderIn(QStandardPaths::GenericDataLocation);
}

std::filesystem::path configFolder() {
    return privateFolderIn(QStandardPaths::GenericConfigLocation);
}

} // namespace kalvor::platform
