#pragma once

#include <QString>
#include <QStringList>

namespace brevora {

/// What became of one entry of a run. The kind says what happened; the words
/// for people are made from it where it is shown.
enum class Outcome {
    Written,             ///< the copy is on disk
    UpToDate,            ///< the copy on disk is already this one: left alone
    NotAnImage,          ///< its name is not a JPEG's: passed over
    RefusedSourceFolder, ///< the copy would land in a folder of the source
    RefusedOriginal,     ///< a source photograph stands at the copy's name
    RefusedSameFile,     ///< the file at the copy's name is the source itself, reached another way
    RefusedLinkedFolder, ///< the mirrored folder is a link
    RefusedFolderOfSource, ///< the mirrored folder is a folder of the source
    FolderNotMade,       ///< the mirrored folder could not be made
    NotDecodable,        ///< not a readable JPEG
    Damaged,             ///< the picture data is broken
    TooLarge,            ///< too large or too costly to decode within the limits
    Unfittable,          ///< no copy fits the box
    NotRegularFile,      ///< a device, a pipe or a link that leads nowhere
    Unreadable,          ///< the file could not be opened or read
    WriteFailed,         ///< the copy could not be written
    KeptNotOurs,         ///< a file Brevora did not make stands at the name (or a link, or another entry): kept
    KeptChanged,         ///< a copy changed after Brevora made it stands at the name: kept
    KeptOtherPhotograph, ///< a copy of another photograph of the same name stands at the name: kept
    RemadeDamaged,       ///< a damaged copy, an empty file or a header alone stood at the name: the copy is on disk
    SameNameInRun,       ///< another photograph of this run has the same name on the target
    NotHandled,          ///< never handed to a worker
    SourceFolderUnreadable, ///< its folder went away or was locked after the scan
};

/// Whether an outcome keeps an original or a source folder from harm.
inline bool isRefusal(Outcome kind)
{
    switch (kind) {
    case Outcome::RefusedSourceFolder:
    case Outcome::RefusedOriginal:
    case Outcome::RefusedSameFile:
    case Outcome::RefusedLinkedFolder:
    case Outcome::RefusedFolderOfSource: return true;
    default: return false;
    }
}

/// Whether an outcome is a file at the copy's name that was kept: not a
/// failure, but named apart.
inline bool isKept(Outcome kind)
{
    return kind == Outcome::KeptNotOurs || kind == Outcome::KeptChanged || kind == Outcome::KeptOtherPhotograph;
}

/// What became of one entry, with the path it concerns and the system's or
/// the image step's own reason (empty when there is none).
struct EntryOutcome {
    Outcome kind = Outcome::Written;
    /// The source entry.
    QString path;
    /// The mirrored folder, for the outcomes that concern it.
    QString folder;
    QString reason;
    /// Decoder remarks on a copy written all the same.
    QStringList remarks;

    /// Nothing failed: a copy is on disk, or a file at its name was kept.
    bool ok() const
    {
        return kind == Outcome::Written || kind == Outcome::UpToDate || kind == Outcome::NotAnImage
            || kind == Outcome::RemadeDamaged || isKept(kind);
    }
};

/// Where the copy an entry concerns stands in the target: its mirrored
/// folder and the entry's name.
QString copyPathOf(const EntryOutcome& outcome, const QString& name);

/// The words for an entry's outcome; empty for a copy written or a name
/// passed over. Shared by the window and the command line.
QString outcomeText(const EntryOutcome& outcome);

}  // namespace brevora
