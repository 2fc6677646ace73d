#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include "platform/files.h"
#include "image/imagefit.h"
#include "image/outcome.h"

namespace brevora {

/// What a copy records of where it came from, in a comment segment of its
/// own that common tools show: the source file's name (its own bytes, no
/// folder: copies get shared, and paths name people), size and modification
/// time, and the box and preset it was made for; then what tells the copy
/// and its original apart from any other file: a hash of every byte of the
/// copy but the record's own, a hash of the original's bytes before its
/// first scan, the original's marks and the mark of its picture. Records
/// written by earlier versions lack some of these: the first had none, the
/// last hashed the copy from its first scan on only.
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
    /// A hash of the copy's bytes but the record's segment; empty in a
    /// record of an earlier version.
    QByteArray copyHash;
    /// A hash of the copy's bytes from its first scan to its end, as the
    /// last version wrote and read it; still written for it.
    QByteArray copyData;
    /// A hash of the original's bytes before its first scan.
    QByteArray originalHead;
    PhotoMarks marks;
    /// The original's picture: its pixel size and its fingerprint.
    PictureMark picture;

    /// Whether the whole copy can be checked against it: not so for records
    /// of earlier versions.
    bool sealed() const { return !copyHash.isEmpty(); }
    /// Whether both describe a copy of the same original, as it is now, for
    /// the same box, preset and metadata; the copy's own hashes aside.
    bool sameMaking(const Provenance& other) const;
    /// Whether the two originals are different photographs that share a
    /// name: marks that differ, or (for the same source name) pictures far
    /// apart.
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
    Changed,   ///< a Brevora copy whose bytes no longer match its record, or
               ///< (with a record of an earlier version) that is not as
               ///< Brevora writes copies: kept
    OtherPhotograph,  ///< a Brevora copy of another photograph of this name: kept
    Damaged,   ///< a Brevora copy with broken data, an empty file or a header
               ///< alone: made again
    Stale,     ///< a Brevora copy of another source, box or preset, of the
               ///< source before it changed: replaced
    UpToDate,  ///< the copy this run would write: left alone
};

/// What a run makes of a copy in `state`, before any image is fitted: kept
/// (as one kind or another), left up to date, made again (RemadeDamaged) or
/// written (Written). The scan counts by it and the run decides by it.
Outcome copyOutcome(CopyState state);

/// What a regular file at a copy's name is, from its own bytes alone.
struct CopyFile {
    /// NotOurs, Changed, Damaged, or Stale for a sound Brevora copy (with
    /// an old record or not).
    CopyState state = CopyState::NotOurs;
    QByteArray recordText;
    std::optional<Provenance> record;
    JpegFrame frame;
};

/// Reads a file at a copy's name: its record, and whether the copy is still
/// the one the record describes, byte for byte; with a record of an earlier
/// version, whether it is still what Brevora wrote as far as can be known.
CopyFile examineCopy(const ByteSource& file);

/// Whether a copy that no longer matches its record is broken rather than
/// edited: its markers cannot be read, or the decoder finds its data
/// damaged. Bytes after its end are no damage.
bool looksDamaged(const ByteSource& file);

/// Whether a copy under a record without a hash of the whole copy is still
/// what Brevora writes for that record: its last hash of the picture data
/// (when it has one) matches, the encoder's own segments for the record's
/// preset come first, the picture is upright, baseline, sampled as the
/// preset samples and fitted to touch the record's box, and no segment is
/// of a kind Brevora never writes.
bool fitsEarlierRecord(const ByteSource& file, const JpegFrame& frame, const Provenance& record);

/// Puts the record in a freshly encoded copy: the hashes of the copy first,
/// then the record as a comment segment.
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
