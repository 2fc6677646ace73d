#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>

/// Names as the file system spells them.
///
/// Names that are not valid text in the file system's encoding (bytes that are
/// not UTF-8, common on old camera cards) keep each undecodable byte as one
/// lone surrogate U+DC80..U+DCFF, so the text turns back into the same bytes.
namespace brevora::platform {

/// The separator ending every folder path of the folder table.
QChar separator();

/// A name or path read from the file system, as text that keeps its bytes.
QString decodeName(const QByteArray& bytes);
/// The bytes the file system knows a path by.
QByteArray encodeName(const QString& path);
/// A path for people, with the system's own separators: undecodable bytes and control characters (NEL too)
/// shown as \xNN, line and paragraph separators as \uNNNN, so no name can
/// break a line of a list or a report.
QString displayPath(const QString& path);

}  // namespace brevora::platform
