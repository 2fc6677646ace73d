#pragma once

#include <QString>
#include <QStringList>

#include "platform/fserror.h"
#include "platform/platform.h"

namespace brevora {

/// The few file-system operations the program uses, each checking first
/// that the path can name anything. Hidden entries are never listed.
namespace fs {

enum class Listing { FilesOnly, FilesAndFolders };

/// Names in a folder, in the order the file system gives them, without "."
/// and "..". Files are every entry that is not a folder: a pipe or a device
/// named like a photograph is listed so that it can be refused by name.
FsResult<QStringList> list(const QString& folder, Listing what);

/// An entry's attributes with links followed.
FsResult<platform::Attributes> attributes(const QString& path);

/// Makes one folder whose parent exists.
FsError makeFolder(const QString& path);

/// Makes a folder and each missing folder above it, one level at a time;
/// fine when it is there already. A level in the way that is no folder, or
/// that cannot be looked at, is told and nothing is made below it.
FsError makePath(const QString& folder);

/// Who besides the owner can get into a folder, as permission bits: the
/// group's and others' read and search bits of the folder (0055 at most),
/// each kept only for a class that can search every folder above it. -1
/// where the system has no permission bits or a level cannot be looked at.
int folderAccess(const QString& folder);

/// Whether a target folder (its folderAccess) lets in a class that the
/// source folder keeps out; false where either is not known.
bool widerThan(int targetAccess, int sourceAccess);

}  // namespace fs

}  // namespace brevora
