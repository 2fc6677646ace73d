#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include "platform/files.h"
#include "image/imagefit.h"

namespace brevora {

/// What a copy records of where it came from, in a comment segment of its
/// own that common tools show: the source file's name (its own bytes, no
/// folder: copies get shared, and paths name people), size and modification
/// time, and the box and preset it was made for; then what tells the copy
/// and its original apart from any other file: a hash of the copy's own
/// picture data (from its first scan to its end), a hash of the original's
/// bytes before its first scan, and the original's marks. Records written
/// before these were added have none of them.
struct Provenance {
    QByteArray name;
    qint64 size = 0;
    platform::FileTime modified;
    int boxWidth = 0;
    int boxHeight = 0;
    QString preset;
    /// What the copy kept of its original's metadata: "all", "no-location"
    /// or "picture-only".
    QByteArray metadata = "all";
    /// A hash of the copy's bytes from its first scan to its end; empty in
    /// an old record.
    QByteArray copyData;
    /// A hash of the original's bytes before its first scan.
    QByteArray originalHead;
    PhotoMarks marks;

    /// Whether it was written before the hashes and marks were recorded.
    bool old() const { return copyData.isEmpty(); }
    /// Whether both describe a copy of the same original, as it is now, for
    /// the same box, preset and metadata; the copy's own hash aside.
    bool sameMaking(const Provenance& other) const;
    /// Whether the two originals carry marks that differ: two photographs
    /// that share a name.
    bool otherPhotograph(const Provenance& other) const;

    /// The comment segment's text.
    QByteArray toComment() const;
    /// Reads a comment segment; none when it is not a copy's record.
    static std::optional<Provenance> fromComment(const QByteArray& comment);

    friend bool operator==(const Provenance&, const Provenance&) = default;
};

/// What stands at a copy's name, as far as a run is concerned.
enum class CopyState {
    Missing,   ///< nothing, or a folder
    NotOurs,   ///< a file Brevora did not make, a link or another entry: never replaced
    Changed,   ///< a Brevora copy whose picture data no longer matches its record: kept
    OtherPhotograph,  ///< a Brevora copy of another photograph of this name: kept
    Damaged,   ///< a Brevora copy with broken data, an empty file or a header
               ///< alone: made again
    Stale,     ///< a Brevora copy of another source, box or preset, of the
               ///< source before it changed, or with an old record: replaced
    UpToDate,  ///< the copy this run would write: left alone
};

/// What a regular file at a copy's name is, from its own bytes alone.
struct CopyFile {
    /// NotOurs, Changed, Damaged, or Stale for a sound Brevora copy (with
    /// an old record or not).
    CopyState state = CopyState::NotOurs;
    QByteArray recordText;
    std::optional<Provenance> record;
    JpegFrame frame;
};

/// Reads a file at a copy's name: its record, and whether its picture data
/// is still the one the record describes.
CopyFile examineCopy(const ByteSource& file);

/// Whether a copy whose data no longer matches its record is broken rather
/// than edited: cut short, or with data the decoder finds damaged.
bool looksDamaged(const ByteSource& file);

/// Puts the record in a freshly encoded copy: the hash of the copy's picture
/// data first, then the record as a comment segment.
QByteArray sealCopy(const QByteArray& jpeg, Provenance record);

/// What stands at a copy's name, and the sizes the judging found.
struct CopyCheck {
    CopyState state = CopyState::Missing;
    platform::Attributes existing;  ///< the entry at the copy's name, links not followed
    FsError error;                  ///< why the name could not be looked at (not NotFound)
    QByteArray record;              ///< its record, when it is a Brevora copy
    FitSize original;               ///< of the source, when it was read
    FitSize fitted;                 ///< the copy's size for the box, when the source was read
};

/// Judges the entry at `copyPath` against the copy of the source photograph
/// at `sourcePath` (named `name`, with attributes `source`) that `request`
/// would make: the copy is read whole for its hash, the original up to its
/// first scan.
CopyCheck checkCopy(const QString& sourcePath, const QString& name, const platform::Attributes& source,
                    const QString& copyPath, const FitRequest& request);

/// The record a copy of `source` made for `copy` would carry, from the
/// source's attributes.
Provenance provenanceFor(const QString& name, const platform::Attributes& source, const CopySpec& copy);

}  // namespace brevora
