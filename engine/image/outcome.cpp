/*
 * Turns the outcome of an entry, or a fault the image step found, into the words shown to people,
 * and builds the path of an entry's copy. The words come through Qt's translation in two contexts,
 * "Outcome" for what concerns folders, names and files found at the copy's name, and "ImageFit"
 * for image failures. outcomeText answers the first kind of outcome itself and leaves the image
 * failures to faultText. faultText gives a cause's own words first and falls back to words made
 * from the kind and the reason given with it.
 */
#include "image/outcome.h"

#include <QCoreApplication>

#include <cmath>

#include "platform/names.h"

namespace brevora {

QString widerTargetText()
{
    return QCoreApplication::translate("Outcome",
                                       "this folder lets in people who cannot open the source folder; the copies in it "
                                       "were made as private as their photographs");
}

QString outcomeText(const EntryOutcome& outcome)
{
    // Worked out once for every kind, though only the folder outcomes put it into their words.
    const QString folder = platform::displayPath(outcome.folder);
    switch (outcome.kind) {
    case Outcome::Written:
    case Outcome::UpToDate:
    case Outcome::RemadeDamaged:
    // UpToDate and RemadeDamaged count with the successes here: a good copy stands on disk, so
    // there is nothing to tell.
    case Outcome::NotAnImage: return {};
    case Outcome::KeptChanged:
        return QCoreApplication::translate("Outcome", "this copy was changed after Brevora made it; it was kept");
    case Outcome::KeptOtherPhotograph:
        return QCoreApplication::translate("Outcome", "a copy of another photograph stands at this name; it was kept");
    case Outcome::KeptNotOurs:
        return QCoreApplication::translate("Outcome", "a file Brevora did not make stands at this name; it was kept");
    case Outcome::SameNameInRun:
        return QCoreApplication::translate("Outcome", "another photograph of this run has the same name on this target");
    case Outcome::RefusedSourceFolder:
        return QCoreApplication::translate("Outcome", "refused: the copy would land in a folder of the source");
    case Outcome::RefusedOriginal:
        return QCoreApplication::translate("Outcome", "refused: a source photograph stands at the copy's name");
    case Outcome::RefusedSameFile:
        return QCoreApplication::translate("Outcome", "refused: the file at the copy's name is the source photograph itself, reached another way");
    case Outcome::RefusedLinkedFolder:
        return QCoreApplication::translate("Outcome", "refused: the folder %1 is a link, and copies are never written through links").arg(folder);
    case Outcome::RefusedFolderOfSource:
        return QCoreApplication::translate("Outcome", "refused: the folder %1 is a folder of the source").arg(folder);
    case Outcome::FolderNotMade:
        return QCoreApplication::translate("Outcome", "the folder %1 could not be made (%2)").arg(folder, outcome.reason);
    case Outcome::WriteFailed:
        return QCoreApplication::translate("Outcome", "could not be written (%1)").arg(outcome.reason);
    case Outcome::NotHandled:
        return QCoreApplication::translate("Outcome", "not handled");
    case Outcome::SourceFolderUnreadable:
        return QCoreApplication::translate("Outcome", "its folder could not be read (%1)").arg(outcome.reason);
    // Each image failure breaks out of the switch to reach faultText below, so it reads the same
    // whether it comes from an entry or straight from the image step.
    case Outcome::NotDecodable:
    case Outcome::Unsupported:
    case Outcome::Damaged:
    case Outcome::TooLarge:
    case Outcome::Unfittable:
    case Outcome::EncodeFailed:
    case Outcome::NotRegularFile:
    case Outcome::Unreadable: break;
    }
    // The braces fill ImageFault in the order of its fields: kind, detail, reason.
    return faultText({outcome.kind, outcome.detail, outcome.reason});
}

QString faultText(const ImageFault& fault)
{
    using Cause = FaultDetail::Cause;
    const FaultDetail& detail = fault.detail;
    const QString& said = fault.reason;
    // Byte counts are shown in binary megabytes. For example, an allowedBytes of 209715200 shows
    // as "200".
    constexpr double megabyte = 1024.0 * 1024;
    switch (detail.cause) {
    // A fault with no cause falls through to the second switch, which words it by its kind.
    case Cause::None: break;
    case Cause::EndsEarly: return QCoreApplication::translate("ImageFit", "damaged: the picture data ends early");
    case Cause::MarkersDisagree: return QCoreApplication::translate("ImageFit", "not a readable JPEG (its markers and its picture data disagree)");
    case Cause::NotResized: return QCoreApplication::translate("ImageFit", "could not be resized");
    case Cause::Lossless: return QCoreApplication::translate("ImageFit", "not a readable JPEG (lossless JPEG is not supported)");
    case Cause::SamplePrecision: return QCoreApplication::translate("ImageFit", "not a readable JPEG (%1-bit samples are not supported)").arg(detail.count);
    // The plural form is chosen by passing the count as translate's n argument, which fills %n.
    case Cause::ColourComponents: return QCoreApplication::translate("ImageFit", "not a readable JPEG (%n colour components)", nullptr, detail.count);
    case Cause::FileSize: return QCoreApplication::translate("ImageFit", "too large a file (over %1 MB)").arg(detail.allowedBytes / megabyte, 0, 'f', 0);
    // The needed figure is rounded up and the allowed one rounded to nearest. So 200.3 MB needed
    // against 200 MB allowed reads "201" against "200", not the same figure twice.
    case Cause::Memory:
        return QCoreApplication::translate("ImageFit", "too large to resize (needs %1 MB of memory, %2 MB allowed)")
            .arg(std::ceil(detail.neededBytes / megabyte), 0, 'f', 0)
            .arg(detail.allowedBytes / megabyte, 0, 'f', 0);
    case Cause::ScanCount: return QCoreApplication::translate("ImageFit", "damaged or hostile: more than %n scans", nullptr, detail.count);
    case Cause::ScanPasses:
        return QCoreApplication::translate("ImageFit", "damaged or hostile: %n scans over %1 × %2 pixels would take too long to decode",
                                           nullptr, detail.count)
            .arg(detail.width)
            .arg(detail.height);
    case Cause::OutOfMemory:
        // OutOfMemory can come with either of two kinds, so the kind chooses between the encoding
        // and the resizing words.
        return fault.kind == Outcome::EncodeFailed ? QCoreApplication::translate("ImageFit", "could not be encoded as JPEG (out of memory)")
                                                   : QCoreApplication::translate("ImageFit", "could not be resized (out of memory)");
    case Cause::EmptyBox: return QCoreApplication::translate("ImageFit", "the width and height must be at least 1 pixel");
    case Cause::TooThin: return QCoreApplication::translate("ImageFit", "too thin to fit the box");
    case Cause::Stopped: return QCoreApplication::translate("ImageFit", "not decoded: the run was stopped");
    }
    // Reached only when the cause is None, since every other cause returns above.
    switch (fault.kind) {
    case Outcome::Damaged: return QCoreApplication::translate("ImageFit", "damaged: %1").arg(said);
    case Outcome::EncodeFailed: return QCoreApplication::translate("ImageFit", "could not be encoded as JPEG (%1)").arg(said);
    case Outcome::NotRegularFile: return QCoreApplication::translate("ImageFit", "not a regular file");
    case Outcome::Unreadable: return QCoreApplication::translate("ImageFit", "could not be read (%1)").arg(said);
    case Outcome::NotDecodable:
    case Outcome::Unsupported:
        // An empty reason drops the parentheses rather than showing an empty pair.
        return said.isEmpty() ? QCoreApplication::translate("ImageFit", "not a readable JPEG") : QCoreApplication::translate("ImageFit", "not a readable JPEG (%1)").arg(said);
    // Any other kind shows the reason as it stands, which may be empty.
    default: return said;
    }
}

QString copyPathOf(const EntryOutcome& outcome, const QString& name)
{
    const QChar sep = platform::separator();
    // A folder that already ends in the separator gets the name straight after it, so no separator
    // is doubled. An empty folder gives the separator followed by the name.
    return outcome.folder.endsWith(sep) ? outcome.folder + name : outcome.folder + sep + name;
}

}  // namespace brevora
