#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include "platform/files.h"

/// The safe writer in two halves: the small calls each system makes inside
/// an open folder (files_unix.cpp, files_win.cpp), and the one algorithm
/// over them (files.cpp). Nothing outside the platform layer includes this;
/// tests give the algorithm a fake system to make the faults a real one
/// cannot be made to show.
namespace brevora::platform {

/// A folder held open: a descriptor here, a handle on Windows. Names are
/// of entries directly inside it. Errors come back as the system's own
/// (NotFound, Exists, ...); their path is not looked at.
class OpenFolder {
public:
    virtual ~OpenFolder() = default;
    /// The open folder as it is now: its identity, whatever path led here.
    virtual Attributes attributes() = 0;
    /// Opens the folder `name` inside this one without following a link.
    /// Null without an error when a link, a file or anything but a folder
    /// stands there.
    virtual FsResult<std::unique_ptr<OpenFolder>> child(const QString& name) = 0;
    /// The entry at `name`, no link followed. Kind Missing with NotFound
    /// when nothing is there, or with the error that kept it from being
    /// looked at.
    virtual FsResult<Attributes> entry(const QString& name) = 0;
    /// Opens the regular file at `name` for reading: no link followed, no
    /// device opened, never blocking. `seen` becomes what the open file
    /// shows, or the entry as it stands when none opens. Null when what
    /// stands there is no regular file or cannot be read.
    virtual std::unique_ptr<InputFile> openFile(const QString& name, Attributes& seen) = 0;
    /// Makes the new file `name` (never an existing one, never through a
    /// link) holding `data` with permission bits `mode` (-1: default), on
    /// the disk when this returns, and gives the identity of the file as
    /// opened. Exists when the name is taken; a file begun and not finished
    /// is removed again.
    virtual FsResult<FileId> create(const QString& name, const QByteArray& data, int mode) = 0;
    /// Renames `from` to `to` and never replaces anything: Exists when `to`
    /// is taken, NotFound when `from` is gone.
    virtual FsError renameNoReplace(const QString& from, const QString& to) = 0;
    /// Swaps what stands at two names in one step. False, with nothing
    /// done, where the system or the volume cannot.
    virtual FsResult<bool> exchange(const QString& a, const QString& b) = 0;
    /// Removes the file `name` (never a folder).
    virtual FsError remove(const QString& name) = 0;
    /// Makes the folder `name` with permission bits `mode` (the umask applies).
    virtual FsError makeFolder(const QString& name, int mode) = 0;
    /// Every name in the folder, hidden ones too, without "." and "..".
    virtual FsResult<QStringList> names() = 0;
};

/// The calls of one system that stand outside any folder.
class SystemCalls {
public:
    virtual ~SystemCalls() = default;
    /// Opens a folder by its path, following a link at its end (a target
    /// the person picked may be one). The system's "not a folder" failure
    /// when something else stands there.
    virtual FsResult<std::unique_ptr<OpenFolder>> openFolder(const QString& path) const = 0;
    /// This process's number, as written into temporary names.
    virtual quint64 processId() const = 0;
    /// Whether the process `id` may still be running (also when it cannot
    /// be told): its temporaries are its work, not leftovers.
    virtual bool mayBeRunning(quint64 id) const = 0;
    /// Whether a file may be given this name here. Windows cannot hold a
    /// device name or a trailing dot that another system's share can.
    virtual bool holdable(const QString& name) const = 0;
};

/// The running system's calls.
const SystemCalls& systemCalls();

/// The algorithms of files.h over any system's calls.
FsResult<Replaced> replaceFile(const SystemCalls& system, const Replacement& file, const ReplaceCheck& check);
FsResult<FolderAt> folderIn(const SystemCalls& system, const QString& parent, const std::vector<FileId>& levels,
                            const QString& name, bool make, int mode);
int removeLeftTemporaries(const SystemCalls& system, const QString& folder, const std::vector<FileId>& levels);

}  // namespace brevora::platform
