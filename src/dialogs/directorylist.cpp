/*
 * Shows a folder as an indented chain from the root down to the open folder, which is bold,
 * followed by that folder's subfolders one step deeper. Each row keeps its full path under
 * kPathRole. A double-click, or Return or Enter, on any row passes that path to setPath, which
 * rebuilds the whole list, stores the canonical path in path_ and emits pathChanged.
 */
#include "directorylist.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>

namespace kalvor {

namespace {

constexpr int kPathRole = Qt::UserRole;

} // namespace

DirectoryList::DirectoryList(QWidget* parent) : QListWidget(parent) {
    connect(this, &QListWidget::itemDoubleClicked, this, &DirectoryList::openItem);
}

// Returns false and leaves the list and path_ untouched when the path is not a readable, existing
// folder.
bool DirectoryList::setPath(const QString& path) {
    const QFileInfo info(path);
    QDir dir(info.absoluteFilePath());
    if (!info.isDir() || !dir.isReadable() || !dir.exists())
        return false;
    const QString canonical = dir.canonicalPath();
    QStringList chain;
    // Climbs with cdUp until the root, prepending each step so the root comes first: "/home/a"
    // gives "/", "/home", "/home/a".
    for (QDir up(canonical);;) {
        chain.prepend(up.absolutePath());
        if (up.isRoot() || !up.cdUp())
            break;
    }
    clear();
    int depth = 0;
    for (const QString& folder : chain) {
        // The root keeps its whole path as its label, since its file name is empty.
        const QString name = QDir(folder).isRoot() ? folder : QFileInfo(folder).fileName();
        auto* item = new QListWidgetItem(QString(depth * 2, QLatin1Char(' ')) + name, this);
        item->setData(kPathRole, folder);
        ++depth;
    }
    // The last chain row is the open folder; the chain always holds at least that folder, so the
    // row exists.
    QListWidgetItem* open = item(count() - 1);
    QFont bold = open->font();
    bold.setBold(true);
    open->setFont(bold);
    dir.setPath(canonical);
    // Hidden folders too: programs live in ~/.local/bin.
    const QFileInfoList children =
        dir.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& child : children) {
        // Subfolders are indented by the chain's length, one level under the open folder.
        auto* item = new QListWidgetItem(QString(depth * 2, QLatin1Char(' ')) + child.fileName(), this);
        item->setData(kPathRole, child.absoluteFilePath());
    }
    setCurrentItem(open);
    path_ = canonical;
    emit pathChanged(path_);
    return true;
}

void DirectoryList::openItem(QListWidgetItem* item) {
    if (item)
        setPath(item->data(kPathRole).toString());
}

void DirectoryList::keyPressEvent(QKeyEvent* event) {
    // Return opens the current row here instead of reaching the list's default key handling.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        openItem(currentItem());
        return;
    }
    QListWidget::keyPressEvent(event);
}

} // namespace kalvor
