#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

/// Everything that differs between Windows and systems without drive letters.
namespace brevora::platform {

/// The separator ending every folder path of the folder table.
QChar separator();

/// The folder used when a remembered one is missing: "C:\" on Windows, the
/// user's home folder elsewhere.
QString fallbackFolder();

/// The drives offered by the drive lists: drive letters on Windows, the
/// mounted volumes elsewhere, the root first.
QStringList drives();

/// The drive list entry holding a folder.
QString driveOf(const QString& path);

/// The root folder of a drive list entry.
QString driveRoot(const QString& drive);

/// Whether a drive can be read now.
bool driveReady(const QString& drive);

/// Whether a path cannot name anything: a NUL character, or on Windows a
/// drive that is not there.
bool malformedPath(const QString& path);

/// Whether a cleaned absolute path is a folder or lies below it.
bool isInside(const QString& path, const QString& folder);

/// Whether a text is one folder name that the file system accepts.
bool validFolderName(const QString& name);

}  // namespace brevora::platform
