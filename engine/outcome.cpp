/*
 * Turns what became of an entry into the words shown to people, and builds the path of the copy it
 * concerns. outcomeText picks a translated sentence by the outcome kind. Where a sentence needs
 * it, it fills in the mirrored folder, prepared through displayPath, or the stored reason. Kinds
 * reported by the image step leave the switch and return that step's reason unchanged. copyPathOf
 * joins the mirrored folder and a name with exactly one separator between them.
 */
#include "outcome.h"

#include <QCoreApplication>

#include "names.h"

namespace brevora {

QString outcomeText(const EntryOutcome& outcome)
{
    // The folder is prepared once, before the switch, even for kinds that never use it. Bytes kept
    // as lone surrogates come out as \xNN instead of broken characters.
    const QString folder = platform::displayPath(outcome.folder);
    switch (outcome.kind) {
    case Outcome::Written:
    case Outcome::UpToDate:
    case Outcome::RemadeDamaged:
    // Callers show nothing when they get an empty string, so written copies, copies left alone,
    // remade copies and skipped names get no words.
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
    // The switch lists each kind and has no default, so a compiler that checks enum coverage flags
    // any kind that is added later and left out here.
    case Outcome::NotDecodable:
    case Outcome::Damaged:
    case Outcome::TooLarge:
    case Outcome::Unfittable:
    case Outcome::NotRegularFile:
    case Outcome::Unreadable: break;
    }
    // The image step says in its own words what it found.
    return outcome.reason;
}

QString copyPathOf(const EntryOutcome& outcome, const QString& name)
{
    const QChar sep = platform::separator();
    // The result is the same whether or not the folder already ends with the separator. For
    // example, "/t/a/" with "x.jpg" and "/t/a" with "x.jpg" both give "/t/a/x.jpg".
    return outcome.folder.endsWith(sep) ? outcome.folder + name : outcome.folder + sep + name;
}

}  // namespace brevora
