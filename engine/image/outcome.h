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
    NotDecodable,        ///< not a JPEG, or one whose markers cannot be read
    Unsupported,         ///< a JPEG of a kind the image library cannot decode (lossless, 12-bit, 2 or 5+ components)
    Damaged,             ///< the picture data is broken or cut short
    TooLarge,            ///< too large or too costly to decode within the limits (size, memory, scans)
    Unfittable,          ///< no copy fits the box
    EncodeFailed,        ///< the fitted picture could not be encoded as a JPEG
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

/// What the words for an image step's failure are made of beside its kind:
/// which of the kind's faults or limits it was, and its figures. Plain data.
struct FaultDetail {
    /// Where a kind has more than one fault, each is told in its own words.
    enum class Cause {
        None,              ///< the kind says it, with the library's or the system's words when there are some
        EndsEarly,         ///< Damaged: the picture data stops before its end
        MarkersDisagree,   ///< NotDecodable: the markers and the picture data describe different pictures
        NotResized,        ///< NotDecodable: the decoder gave fewer rows than its frame has
        Lossless,          ///< Unsupported: a lossless frame
        SamplePrecision,   ///< Unsupported: `count` bits per sample
        ColourComponents,  ///< Unsupported: `count` colour components
        FileSize,          ///< TooLarge: a file over `allowedBytes`
        Memory,            ///< TooLarge: decoding needs `neededBytes` of `allowedBytes`
        ScanCount,         ///< TooLarge: more than `count` scans
        ScanPasses,        ///< TooLarge: `count` scans over `width` × `height` pixels
        OutOfMemory,       ///< TooLarge (resizing) or EncodeFailed: memory ran out
        EmptyBox,          ///< Unfittable: a side of the box below 1
        TooThin,           ///< Unfittable: a fitted side rounds to 0
        Stopped,           ///< NotHandled: the run stopped before decoding
    };
    Cause cause = Cause::None;
    int count = 0;
    int width = 0;
    int height = 0;
    double neededBytes = 0;
    double allowedBytes = 0;
    friend bool operator==(const FaultDetail&, const FaultDetail&) = default;
};

/// What the image step found wrong with an image, decided where it was
/// found: the kind, its detail and the library's or the system's own words
/// (empty when there are none). Made by default, it is no fault at all.
struct ImageFault {
    Outcome kind = Outcome::Written;  ///< Written: nothing is wrong
    FaultDetail detail;
    QString reason;

    explicit operator bool() const { return kind != Outcome::Written; }
};

/// What became of one entry, with the path it concerns and the system's or
/// the image library's own reason (empty when there is none).
struct EntryOutcome {
    Outcome kind = Outcome::Written;
    /// The source entry.
    QString path;
    /// The mirrored folder, for the outcomes that concern it.
    QString folder;
    QString reason;
    /// Decoder remarks on a copy written all the same.
    QStringList remarks;
    /// What the image step found beside the kind, for its failures.
    FaultDetail detail{};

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

/// The words for a target folder that lets in people the source folder
/// keeps out. Shared by the window and the command line.
QString widerTargetText();

/// The words for what the image step found wrong with an image.
QString faultText(const ImageFault& fault);

}  // namespace brevora
