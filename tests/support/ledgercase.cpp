/*
 * Describes six source entries for ledger tests. Each entry has a path, a way its file is made,
 * and the outcome a run should report for it. The files are written under root/src, and the one
 * foreign file goes under root/tgt. writeLedgerFirstRun writes only the CopiedBefore entries,
 * whose expected outcome is UpToDate, and writeLedgerSecondRun writes all the others, so a test
 * can run between the two calls. expectedLedgerCounts folds the same table into the totals a run
 * should end with.
 */
#include "ledgercase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "jpegs.h"

namespace brevora::testing {

namespace {

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // True only when the whole array was written.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool writePhotograph(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    return writeJpeg(path, 160, 120);
}

// StrayBytes inserts four bytes just before the first quantization-table marker of an encoded
// pattern; the table still expects Written for it. FolderRemovedInRun fills a folder with images
// numbered from 0, here Gone/0.jpg to Gone/2.jpg. Removing that folder is left to the test, which
// gets its name from ledgerGoneFolder.
bool writeEntry(const QString& root, const LedgerEntryCase& entry)
{
    const QString path = root + QStringLiteral("/src/") + entry.path;
    switch (entry.content) {
    case EntryContent::Photograph:
    case EntryContent::CopiedBefore: return writePhotograph(path);
    case EntryContent::Text: return writeBytes(path, "a note, not a picture\n");
    case EntryContent::StrayBytes: {
        QByteArray bytes = encodeJpeg(patternImage(160, 120));
        bytes.insert(bytes.indexOf("\xFF\xDB"), "junk");
        return writeBytes(path, bytes);
    }
    case EntryContent::ForeignFileAtCopy:
        return writePhotograph(path) && writeBytes(root + QStringLiteral("/tgt/") + entry.path, "someone's own file\n");
    case EntryContent::FolderRemovedInRun:
        for (int i = 0; i < entry.images; ++i)
            if (!writePhotograph(path + QStringLiteral("/%1.jpg").arg(i)))
                return false;
        return true;
    }
    // Reached only for a content value outside the enumeration.
    return false;
}

}  // namespace

const std::vector<LedgerEntryCase>& ledgerEntries()
{
    // Built once, on the first call; entries are written in this order.
    static const std::vector<LedgerEntryCase> entries{
        {"Written", QStringLiteral("a.jpg"), EntryContent::Photograph, Outcome::Written},
        {"UpToDate", QStringLiteral("b.jpg"), EntryContent::CopiedBefore, Outcome::UpToDate},
        {"NotAnImage", QStringLiteral("notes.txt"), EntryContent::Text, Outcome::NotAnImage},
        {"FolderGoneWithThreeImages", QStringLiteral("Gone"), EntryContent::FolderRemovedInRun,
         Outcome::SourceFolderUnreadable, 3},
        {"DamagedWithARemark", QStringLiteral("odd.jpg"), EntryContent::StrayBytes, Outcome::Written},
        {"Kept", QStringLiteral("kept.jpg"), EntryContent::ForeignFileAtCopy, Outcome::KeptNotOurs},
    };
    return entries;
}

bool writeLedgerFirstRun(const QString& root)
{
    for (const LedgerEntryCase& entry : ledgerEntries())
        if (entry.content == EntryContent::CopiedBefore && !writeEntry(root, entry))
            return false;
    return true;
}

bool writeLedgerSecondRun(const QString& root)
{
    for (const LedgerEntryCase& entry : ledgerEntries())
        if (entry.content != EntryContent::CopiedBefore && !writeEntry(root, entry))
            return false;
    return true;
}

QString ledgerGoneFolder()
{
    // Returns the first FolderRemovedInRun path, "Gone" here, or an empty string when there is
    // none.
    for (const LedgerEntryCase& entry : ledgerEntries())
        if (entry.content == EntryContent::FolderRemovedInRun)
            return entry.path;
    return {};
}

RunCounts expectedLedgerCounts()
{
    RunCounts counts;
    for (const LedgerEntryCase& entry : ledgerEntries()) {
        // A file that is not an image counts only here, never in images or handled.
        if (entry.outcome == Outcome::NotAnImage) {
            ++counts.notImages;
            continue;
        }
        // If every entry without a count stood for one image, images would be 7: written 2,
        // upToDate 1, keptNotOurs 1, and 3 both failed and in gone folders.
        counts.images += entry.images;
        counts.handled += entry.images;
        switch (entry.outcome) {
        case Outcome::Written: counts.written += entry.images; break;
        case Outcome::UpToDate: counts.upToDate += entry.images; break;
        case Outcome::KeptNotOurs: counts.keptNotOurs += entry.images; break;
        // Images in a vanished folder count both as in gone folders and as failed.
        case Outcome::SourceFolderUnreadable:
            counts.inGoneFolders += entry.images;
            counts.failed += entry.images;
            break;
        default: break;
        }
    }
    // The scan saw the copy up to date and the file kept: nothing to fit.
    counts.toFit = counts.images - counts.upToDate - counts.kept();
    return counts;
}

}  // namespace brevora::testing
