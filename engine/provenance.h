#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include "files.h"
#include "imagefit.h"

namespace brevora {

/// What a copy records of where it came from, in a comment segment of its
/// own that common tools show: the source file's name (its own bytes, no
/// folder: copies get shared, and paths name people), size and modification
/// time, and the box and preset it was made for.
struct Provenance {
    QByteArray name;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    int boxWidth = 0;
    int boxHeight = 0;
    QString preset;
    /// What the copy kept of its original's metadata: "all", "no-location"
    /// or "picture-only".
    QByteArray metadata = "all";

    /// The comment segment's text.
    QByteArray toComment() const;
    /// Reads a comment segment; none when it is not a copy's record.
    static std::optional<Provenance> fromComment(const QByteArray& comment);

    friend bool operator==(const Provenance&, const Provenance&) = default;
};

/// What stands at a copy's name, as far as a run is concerned.
enum class CopyState {
    Missing,   ///< nothing, or something that is not a regular file
    NotOurs,   ///< a file Brevora did not make: never replaced
    Stale,     ///< a Brevora copy of another source, box or preset, or of the
               ///< source before it changed: replaced
    UpToDate,  ///< the copy this run would write: left alone
};

/// Judges a regular file standing at a copy's name from its first markers.
/// `wanted` is the record the run would write and `fitted` the copy's size
/// for the run's box.
CopyState judgeCopy(const ByteSource& existing, const Provenance& wanted, FitSize fitted);

/// What stands at a copy's name, and the sizes the judging found.
struct CopyCheck {
    CopyState state = CopyState::Missing;
    platform::Attributes existing;  ///< the entry at the copy's name, links not followed
    QByteArray record;              ///< its record, when it is a Brevora copy
    FitSize original;               ///< of the source, when it was read
    FitSize fitted;                 ///< the copy's size for the box, when the source was read
};

/// Judges the entry at `copyPath` against the copy of the source photograph
/// at `sourcePath` (named `name`, with attributes `source`) that `request`
/// would make, reading only the first markers of both files.
CopyCheck checkCopy(const QString& sourcePath, const QString& name, const platform::Attributes& source,
                    const QString& copyPath, const FitRequest& request);

/// The record a copy of `source` made for the box and preset of `request`
/// would carry, from the source's attributes.
Provenance provenanceFor(const QString& name, const platform::Attributes& source, const FitRequest& request);

}  // namespace brevora
