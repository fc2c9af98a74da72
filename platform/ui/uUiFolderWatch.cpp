/*
 * Keeps a QFileSystemWatcher on a set of folders and passes its directory notices to OnChanged,
 * run through UiApplication::Guard. SetFolders changes the set by difference, and Folders reads it
 * back from the watcher, which is the only record kept.
 */
#include "platform/ui/uUiFolderWatch.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QStringList>

#include "platform/ui/uUiApplication.h"

namespace tarvo {

struct TUiFolderWatch::Impl {
    QFileSystemWatcher Watcher;
};

TUiFolderWatch::TUiFolderWatch() : FImpl(std::make_unique<Impl>()) {
    QObject::connect(&FImpl->Watcher, &QFileSystemWatcher::directoryChanged, [this](const QString& APath) {
        if (OnChanged) UiApplication::Guard([&] { OnChanged(APath.toStdString()); });
    });
}

TUiFolderWatch::~TUiFolderWatch() = default;

// Applies only the difference, so a folder that stays is not registered anew. Empty names,
// duplicates and paths that are no directory are dropped: with A and B watched, a call for B, C, C
// removes A and adds C.
void TUiFolderWatch::SetFolders(const std::vector<std::string>& AFolders) {
    QStringList wanted;
    for (const std::string& f : AFolders) {
        const QString q = QString::fromStdString(f);
        if (!f.empty() && !wanted.contains(q) && QFileInfo(q).isDir()) wanted.append(q);
    }
    QStringList gone;
    for (const QString& d : FImpl->Watcher.directories())
        if (!wanted.contains(d)) gone.append(d);
    if (!gone.isEmpty()) FImpl->Watcher.removePaths(gone);
    QStringList added;
    const QStringList now = FImpl->Watcher.directories();
    for (const QString& d : wanted)
        if (!now.contains(d)) added.append(d);
    if (!added.isEmpty()) FImpl->Watcher.addPaths(added);
}

std::vector<std::string> TUiFolderWatch::Folders() const {
    std::vector<std::string> out;
    for (const QString& d : FImpl->Watcher.directories())
        out.push_back(d.toStdString());
    return out;
}

} // namespace tarvo
