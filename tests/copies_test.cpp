// What a run does with what already stands in the target: copies it made
// before, copies another photograph of this run claims, and files that are
// the user's own.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <functional>

#include "enginefixture.h"
#include "image/jpegmarkers.h"
#include "copies/provenance.h"
#include "systemcalls.h"

namespace brevora {
namespace {

using testing::EngineTest;
using testing::readFile;
using testing::writeFile;
using testing::writeJpeg;

// Fixture for runs from a source tree into a target tree; src(), tgt() and tree are re-exported as
// public so the free case lambdas, which only get a Copies&, can reach them.
class Copies : public EngineTest {
public:
    // The case table changes the tree between the runs.
    using EngineTest::src;
    using EngineTest::tgt;
    using EngineTest::tree;
    using EngineTest::engine;

protected:
    // One full pass as the tests use it: scan first so that run works from a fresh look at source
    // and target.
    void scanAndRun()
    {
        engine.scan();
        engine.run();
    }

    // The first failure's reason, or an empty string when the ledger has none, so a test can
    // compare against QString() or print it on a failed expectation.
    QString failure() const { return engine.ledger().failures().empty() ? QString() : engine.ledger().failures().front().reason; }
};

/// What becomes of the file at a copy's name on a second run.
enum class Then { Kept, LeftAlone, Rewritten, MadeAgainAsDamaged };

// One row of the target table: the test makes copies of a.jpg and b.jpg, calls change to alter the
// source or target, runs again and checks the result against then and kept.
struct TargetCase {
    const char* name;
    /// Changes the tree after a first run into the target.
    std::function<void(Copies&)> change;
    // Decides which of the count and byte checks in DecidesWhatARunWrites apply to a.jpg.
    Then then;
    const char* kept;  ///< the reason a.jpg's file was kept; empty when it was not
    bool boxOrPresetChanged = false;  ///< b.jpg's copy is rewritten too
};

// Parameterised fixture: each TargetCase becomes its own test, named by testing::CaseName from the
// row's name.
class WhatStandsInTheTarget : public Copies, public ::testing::WithParamInterface<TargetCase> {};

/// An Exif block with an orientation, and the time the picture was taken
/// and the camera's serial in its Exif directory.
QByteArray exifOfAPhotograph(const char* taken, const char* serial = "CAM0042", unsigned orientation = 1)
{
    // A little-endian TIFF header after "Exif\0\0", with its first directory at offset 8; the
    // explicit length 14 keeps the embedded NULs, which a plain C string would end at.
    QByteArray b("Exif\0\0II*\0\x08\0\0\0", 14);
    // Appends v as two bytes, low byte first, to match the "II" byte order.
    const auto w16 = [&](unsigned v) { b.append(char(v & 0xFF)).append(char(v >> 8)); };
    // Two 16-bit halves, low half first: w32(38) gives 26 00 00 00.
    const auto w32 = [&](unsigned v) { w16(v & 0xFFFF), w16(v >> 16); };
    // The trailing NUL is part of each ASCII value, so the counts written below include it.
    const QByteArray when = QByteArray(taken) + '\0';
    const QByteArray camera = QByteArray(serial) + '\0';
    w16(2);  // IFD0 at 8: the orientation and the Exif pointer; 30 bytes
    // Orientation entry: tag, type 3, count 1, then the value padded to four bytes; with
    // orientation 1 these are exactly the ten bytes turnByFlag and the turned-original case search
    // for.
    w16(0x0112), w16(3), w32(1), w16(orientation), w16(0);
    // Pointer to the Exif directory: 8 + 2 (count) + 2 × 12 (entries) + 4 (next link) = 38.
    w16(0x8769), w16(4), w32(1), w32(38);
    // No further directory after IFD0.
    w32(0);
    w16(2);  // the Exif directory at 38, its values from 68 on
    // Date value placed just past the Exif directory: 38 + 2 + 2 × 12 + 4 = 68, with a count of 20
    // for the default "2024:05:01 10:00:00" plus its NUL.
    w16(0x9003), w16(2), w32(static_cast<unsigned>(when.size())), w32(68);
    // The serial follows the date, so its offset is 68 plus the date's length, 88 with the default
    // time.
    w16(0xA431), w16(2), w32(static_cast<unsigned>(camera.size())), w32(68 + static_cast<unsigned>(when.size()));
    w32(0);
    // Values go in the same order as the offsets computed above, date first, then serial.
    b.append(when).append(camera);
    return b;
}

// A 400 by 300 JPEG carrying the Exif above; the same taken time at another quality gives the same
// photograph saved again, and another time gives another photograph.
void writePhotograph(const QString& path, const char* taken, int quality = 100)
{
    testing::JpegOptions options;
    options.exif = exifOfAPhotograph(taken);
    options.quality = quality;
    // The ASSERT returns only from this helper; callers still continue after a failed write.
    ASSERT_TRUE(writeJpeg(path, 400, 300, options));
}

/// A copy with its record comment replaced by another text.
QByteArray withRecord(const QByteArray& copy, const QByteArray& record)
{
    // The record starts four bytes after its comment segment begins: the marker's two bytes and
    // the big-endian length precede "Brevora copy\n".
    const qsizetype at = copy.indexOf("Brevora copy\n") - 4;
    // The JPEG segment length counts its own two bytes, so marker plus length plus text is 2 +
    // length bytes.
    const int length = (static_cast<unsigned char>(copy[at + 2]) << 8) | static_cast<unsigned char>(copy[at + 3]);
    // The old segment is cut from a copy of the input and the new text goes in through
    // withComment, so only the record changes.
    return withComment(QByteArray(copy).remove(at, 2 + length), record);
}

/// Changes the copy at a.jpg's name in place.
void editCopy(Copies& run, const std::function<void(QByteArray&)>& edit)
{
    // The read-edit-write round trip leaves every other file in the target as the first run made
    // it.
    QByteArray copy = readFile(run.tgt("a.jpg"));
    edit(copy);
    writeFile(run.tgt("a.jpg"), copy);
}

/// The copy's record as an earlier version wrote it: the last release kept a
/// hash of the picture data alone, the first no hash at all.
enum class Release { Last, First };

void asMadeBy(QByteArray& copy, Release release)
{
    // The record is read back from the copy's own comment, so the downgrade starts from what the
    // first run actually wrote.
    auto record = Provenance::fromComment(readJpegMarkers(MemorySource(copy)).provenance);
    ASSERT_TRUE(record.has_value());
    // Both releases lack the whole-copy hash and the picture mark, so the record is no longer
    // sealed.
    record->copyHash.clear();
    record->picture = {};
    if (release == Release::First) {
        // Only the last release had the picture-data hash, the original's head and the marks; the
        // first release drops these too.
        record->copyData.clear();
        record->originalHead.clear();
        record->marks = {};
    }
    // The picture bytes stay as made; only the record changes.
    copy = withRecord(copy, record->toComment());
}

/// Turns the copy by its Exif orientation flag (it is written upright).
void turnByFlag(QByteArray& copy)
{
    // The ten bytes are the orientation entry exifOfAPhotograph writes with value 1; the copy is
    // expected to carry that entry as well.
    const qsizetype at = copy.indexOf(QByteArray("\x12\x01\x03\x00\x01\x00\x00\x00\x01\x00", 10));
    ASSERT_GT(at, 0);
    // Byte 8 of the entry is the low byte of the orientation value, so 1 becomes 6 and the file
    // size stays the same.
    copy[at + 8] = 6;
}

/// The offset of the first segment with this marker.
qsizetype segmentAt(const QByteArray& copy, const char* marker)
{
    // The first occurrence of the two bytes; offset 0 is the start-of-image marker, so a real
    // segment is always past it.
    const qsizetype at = copy.indexOf(QByteArray(marker, 2));
    EXPECT_GT(at, 0);
    return at;
}

/// A marker where none belongs, halfway through the picture data.
void breakMarkerInData(QByteArray& copy)
{
    // Halfway between the start of scan and the end of the file lands inside the entropy-coded
    // data.
    const qsizetype middle = (segmentAt(copy, "\xFF\xDA") + copy.size()) / 2;
    copy[middle] = '\xFF';
    copy[middle + 1] = '\xD5';
}

// Each row runs the same sequence: first run, change, snapshot, second run, checks.
TEST_P(WhatStandsInTheTarget, DecidesWhatARunWrites)
{
    // Rows whose names start with "Link" make symbolic links and go through the links guard first.
    if (QByteArray(GetParam().name).startsWith("Link"))
        BREVORA_NEEDS_LINKS();
    // a.jpg carries Exif marks; b.jpg has none and gives the second copy whose state the checks
    // watch.
    writePhotograph(src("a.jpg"), "2024:05:01 10:00:00");
    ASSERT_TRUE(writeJpeg(src("b.jpg"), 300, 400));
    // A clean first run is required, or the changes below would act on copies that never came into
    // being.
    scanAndRun();
    ASSERT_TRUE(engine.ledger().failures().empty());
    // Applies the row's change to this fixture's source, target or engine settings.
    GetParam().change(*this);
    // The snapshots are taken after the change, so Kept and LeftAlone mean this run touched
    // nothing.
    const QByteArray before = readFile(tgt("a.jpg"));
    const QByteArray otherBefore = readFile(tgt("b.jpg"));
    const QByteArray source = readFile(src("a.jpg"));
    // What is kept is known before any decoding: the writer, which judges
    // again, never hears of it.
    QStringList written;
    // Records which names reach the writer, then hands each replacement to the scan's own writer
    // so the copy is still written.
    engine.setImageWriter([this, &written](const platform::Replacement& copy) {
        written << copy.name;
        return engine.lastScan().originals.writer()(copy);
    });

    scanAndRun();

    // No row may lead a run to alter its original.
    EXPECT_EQ(readFile(src("a.jpg")), source) << "the original";
    // A changed box or preset makes b.jpg's copy out of date as well, so its bytes and the counts
    // are checked only when neither changed.
    if (!GetParam().boxOrPresetChanged) {
        EXPECT_EQ(readFile(tgt("b.jpg")), otherBefore) << "b.jpg's copy was up to date";
    }
    // A kept file is no failure: it is named apart, where it stands.
    EXPECT_EQ(failure(), QString());
    // Kept rows must never reach the writer and give exactly one kept entry with the row's reason;
    // every other row gives none.
    const Then then = GetParam().then;
    if (then == Then::Kept) {
        EXPECT_FALSE(written.contains("a.jpg")) << "judged before the decoding";
        ASSERT_EQ(engine.ledger().kept().size(), 1u);
        EXPECT_EQ(engine.ledger().kept()[0].path, tgt("a.jpg"));
        EXPECT_EQ(engine.ledger().kept()[0].reason, QString::fromUtf8(GetParam().kept));
        EXPECT_EQ(engine.lastScan().totals.kept(), 1) << "the scan counts it apart";
    } else {
        EXPECT_TRUE(engine.ledger().kept().empty());
        EXPECT_EQ(engine.lastScan().totals.kept(), 0);
    }
    // Damaged copies are counted by the scan and remade by the run; no other outcome touches
    // either count.
    const bool damaged = then == Then::MadeAgainAsDamaged;
    EXPECT_EQ(engine.lastScan().totals.damaged, damaged ? 1 : 0);
    EXPECT_EQ(engine.ledger().counts().remade, damaged ? 1 : 0);
    if (!GetParam().boxOrPresetChanged) {
        // b.jpg's copy is up to date; a.jpg's is written, made again, kept or
        // up to date too.
        const RunCounts& counts = engine.ledger().counts();
        // With b.jpg up to date, a.jpg decides the rest: 1 written for Rewritten, 2 up to date for
        // LeftAlone and 1 otherwise.
        EXPECT_EQ(counts.written, then == Then::Rewritten ? 1 : 0);
        EXPECT_EQ(counts.upToDate, then == Then::LeftAlone ? 2 : 1);
        EXPECT_EQ(counts.kept(), then == Then::Kept ? 1 : 0);
    }
    // Kept and LeftAlone must leave the bytes alone; Rewritten and MadeAgainAsDamaged must produce
    // a new, sealed copy.
    const QByteArray after = readFile(tgt("a.jpg"));
    switch (then) {
    case Then::Kept:
    case Then::LeftAlone:
        EXPECT_EQ(after, before);
        break;
    case Then::Rewritten:
    case Then::MadeAgainAsDamaged: {
        EXPECT_NE(after, before);
        // The new copy's record must name a.jpg and its current size, and match the engine's box.
        const JpegFrame copy = readJpegMarkers(MemorySource(after));
        const auto record = Provenance::fromComment(copy.provenance);
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->name, "a.jpg");
        EXPECT_EQ(record->size, QFileInfo(src("a.jpg")).size());
        EXPECT_EQ(QString::number(record->boxWidth) + "x" + QString::number(record->boxHeight),
                  QString::number(engine.copy.boxWidth) + "x" + QString::number(engine.copy.boxHeight));
        EXPECT_TRUE(record->sealed());
        EXPECT_TRUE(record->picture.known);
        // The test expects CopyState::Stale for a sound copy examined alone.
        EXPECT_EQ(examineCopy(MemorySource(after)).state, CopyState::Stale) << "sound and ours";
        break;
    }
    }
}

// A 50 by 40 picture that no run made, standing for the user's own photograph.
QByteArray userPhoto()
{
    return testing::encodeJpeg(testing::patternImage(50, 40));
}

// The kept reasons the ledger reports, compared word for word.
constexpr char kNotOurs[] = "a file Brevora did not make stands at this name; it was kept";
constexpr char kChanged[] = "this copy was changed after Brevora made it; it was kept";
constexpr char kOther[] = "a copy of another photograph stands at this name; it was kept";

// Rows with no numbered lines: an empty file, the first 40 bytes alone, and the up-to-date copy
// left as it is; the first two are remade as damaged.
INSTANTIATE_TEST_SUITE_P(Cases, WhatStandsInTheTarget, ::testing::Values(
    TargetCase{"UsersOwnPhotograph", [](Copies& run) { writeFile(run.tgt("a.jpg"), userPhoto()); }, Then::Kept, kNotOurs},
    TargetCase{"UsersOwnFileThatIsNoPicture", [](Copies& run) { writeFile(run.tgt("a.jpg"), "shopping list"); },
               Then::Kept, kNotOurs},
    TargetCase{"LinkToAFileElsewhere", [](Copies& run) {
                   // The link points to a user's photograph outside the target and is kept, not
                   // written through.
                   writeFile(run.tree.path("elsewhere.jpg"), userPhoto());
                   QFile::remove(run.tgt("a.jpg"));
                   ASSERT_TRUE(testing::symLink(run.tree.path("elsewhere.jpg"), run.tgt("a.jpg")));
               }, Then::Kept, kNotOurs},
    // Followed, the link would show a sound copy of a.jpg itself.
    TargetCase{"LinkToACopyElsewhere", [](Copies& run) {
                   // The true copy moves outside the target, so the link is kept even though
                   // following it would show a sound copy of a.jpg.
                   ASSERT_TRUE(QFile::rename(run.tgt("a.jpg"), run.tree.path("elsewhere.jpg")));
                   ASSERT_TRUE(testing::symLink(run.tree.path("elsewhere.jpg"), run.tgt("a.jpg")));
               }, Then::Kept, kNotOurs},
    TargetCase{"EmptyFile", [](Copies& run) { writeFile(run.tgt("a.jpg"), QByteArray()); }, Then::MadeAgainAsDamaged, ""},
    TargetCase{"HeaderAlone", [](Copies& run) { writeFile(run.tgt("a.jpg"), readFile(run.tgt("a.jpg")).left(40)); },
               Then::MadeAgainAsDamaged, ""},
    TargetCase{"CopyCutInHalf", [](Copies& run) {
                   // Half the bytes: the end of the picture data and its end marker are gone.
                   const QByteArray copy = readFile(run.tgt("a.jpg"));
                   writeFile(run.tgt("a.jpg"), copy.left(copy.size() / 2));
               }, Then::MadeAgainAsDamaged, ""},
    TargetCase{"CopyWithScrambledData", [](Copies& run) {
                   // Runs of ones that no Huffman code has; the end marker stays.
                   QByteArray copy = readFile(run.tgt("a.jpg"));
                   // FF followed by 00 is a stuffed byte inside scan data, so the 32 pairs
                   // scramble the data without ending it early.
                   const qsizetype middle = (copy.indexOf("\xFF\xDA") + copy.size()) / 2;
                   for (qsizetype i = middle; i < middle + 64; i += 2) {
                       copy[i] = static_cast<char>(0xFF);
                       copy[i + 1] = '\0';
                   }
                   // Rewritten in place; the record comment before the scan data is untouched.
                   writeFile(run.tgt("a.jpg"), copy);
               }, Then::MadeAgainAsDamaged, ""},
    TargetCase{"CopyEditedByTheUser", [](Copies& run) {
                   // Turned and saved again by a tool that keeps comments.
                   const QByteArray record = readJpegMarkers(MemorySource(readFile(run.tgt("a.jpg")))).provenance;
                   // Another picture, 75 by 100, with the old record attached, as a tool that
                   // keeps comments would leave it.
                   writeFile(run.tgt("a.jpg"), withComment(testing::encodeJpeg(testing::patternImage(75, 100)), record));
               }, Then::Kept, "this copy was changed after Brevora made it; it was kept"},
    TargetCase{"CopyMadeALosslessJpeg", [](Copies& run) {
                   // A sound JPEG of a kind Brevora never writes, its record
                   // kept: someone made it from the copy.
                   const QByteArray record = readJpegMarkers(MemorySource(readFile(run.tgt("a.jpg")))).provenance;
                   QByteArray copy = withComment(testing::encodeJpeg(testing::patternImage(75, 100)), record);
                   // The baseline frame marker, present in the re-encoded picture.
                   const qsizetype frame = copy.indexOf("\xFF\xC0");
                   ASSERT_GT(frame, 0);
                   // The second marker byte becomes C3, the lossless frame type, a sound file of a
                   // kind the writer never makes.
                   copy[frame + 1] = '\xC3';
                   writeFile(run.tgt("a.jpg"), copy);
               }, Then::Kept, "this copy was changed after Brevora made it; it was kept"},
    TargetCase{"CopyOfAnotherPhotographOfTheSameName", [](Copies& run) {
                   // A second card numbers again: another a.jpg, taken later.
                   writePhotograph(run.src("a.jpg"), "2024:06:12 08:30:00", 90);
               }, Then::Kept, "a copy of another photograph stands at this name; it was kept"},
    TargetCase{"CopyWithTheFirstReleasesRecord", [](Copies& run) {
                   // Just as it was made: it fits what its record says.
                   editCopy(run, [](QByteArray& copy) { asMadeBy(copy, Release::First); });
               }, Then::Rewritten, ""},
    TargetCase{"EarlierCopy", [](Copies&) {}, Then::LeftAlone, ""},
    TargetCase{"EarlierCopyOfAnEditedOriginal", [](Copies& run) {
                   // The same photograph, saved again: its marks stay.
                   writePhotograph(run.src("a.jpg"), "2024:05:01 10:00:00", 50);
               }, Then::Rewritten, ""},
    TargetCase{"OriginalTurnedWithSizeAndTimeKept", [](Copies& run) {
                   // As `exiftool -P -Orientation=3` does on a card's whole-second times.
                   const QTemporaryDir stamp;
                   // The original's modified time is parked on a scratch file so it can be put
                   // back after the edit.
                   const QString time = stamp.filePath("time");
                   writeFile(time, {});
                   ASSERT_TRUE(testing::copyModifiedTime(run.src("a.jpg"), time));
                   const QFileInfo before(run.src("a.jpg"));
                   QByteArray bytes = readFile(run.src("a.jpg"));
                   // The orientation entry as exifOfAPhotograph writes it, value 1.
                   const QByteArray upright("\x12\x01\x03\x00\x01\x00\x00\x00\x01\x00", 10);
                   const qsizetype at = bytes.indexOf(upright);
                   ASSERT_GE(at, 0);
                   // The value becomes 3; size is unchanged because only one byte differs.
                   bytes[at + 8] = 3;
                   writeFile(run.src("a.jpg"), bytes);
                   // The time is restored, so size and time alone cannot show the edit; the
                   // asserts below prove both match.
                   ASSERT_TRUE(testing::copyModifiedTime(time, run.src("a.jpg")));
                   const QFileInfo after(run.src("a.jpg"));
                   ASSERT_EQ(after.size(), before.size());
                   ASSERT_EQ(after.lastModified(), before.lastModified());
               }, Then::Rewritten, ""},
    TargetCase{"OriginalTouchedWithItsSizeKept", [](Copies& run) {
                   // Only the time tells it may have changed: the record keeps it.
                   const QString path = run.src("a.jpg");
                   // The size before the touch, compared after it to show only the time moved.
                   const qint64 size = QFileInfo(path).size();
                   QFile file(path);
                   ASSERT_TRUE(file.open(QIODevice::ReadWrite));
                   // The modified time goes back one minute through the open file, and the
                   // contents stay as they were.
                   ASSERT_TRUE(file.setFileTime(file.fileTime(QFileDevice::FileModificationTime).addSecs(-60),
                                                QFileDevice::FileModificationTime));
                   file.close();
                   ASSERT_EQ(QFileInfo(path).size(), size);
               }, Then::Rewritten, ""},
    TargetCase{"CopyOfTheRightWidthAndTheWrongHeight", [](Copies& run) {
                   // Sealed as ours, with the record of the copy it stands for.
                   const QByteArray copy = readFile(run.tgt("a.jpg"));
                   // The width and height the first run wrote, and the record that describes them.
                   const JpegFrame frame = readJpegMarkers(MemorySource(copy));
                   auto record = Provenance::fromComment(frame.provenance);
                   ASSERT_TRUE(record.has_value());
                   // One row taller, then sealed with the same record, so the copy still reads as
                   // ours and sound.
                   const QByteArray taller = testing::encodeJpeg(testing::patternImage(frame.width, frame.height + 1));
                   writeFile(run.tgt("a.jpg"), sealCopy(taller, *record));
                   // The file must examine as Stale on its own; otherwise a damaged file, not a
                   // mismatch with the record, would decide the row.
                   ASSERT_EQ(examineCopy(MemorySource(readFile(run.tgt("a.jpg")))).state, CopyState::Stale);
               }, Then::Rewritten, ""},
    TargetCase{"EarlierCopyAtAnotherBox", [](Copies& run) { run.engine.copy.boxWidth = 90; },
               Then::Rewritten, "", true},
    TargetCase{"EarlierCopyAtAnotherPreset", [](Copies& run) { run.engine.copy.preset = Preset::VeryLowWeb; },
               Then::Rewritten, "", true},
    TargetCase{"CopyOfAnotherSourceAtTheName", [](Copies& run) {
                   // Ours, but made from b.jpg, which has no marks: the record says so.
                   QFile::remove(run.tgt("a.jpg"));
                   // b.jpg's sound copy stands at a.jpg's name; its record names b.jpg, so the run
                   // makes a.jpg's copy again.
                   QFile::copy(run.tgt("b.jpg"), run.tgt("a.jpg"));
               }, Then::Rewritten, ""},
    TargetCase{"CopyWithBytesAfterItsEnd", [](Copies& run) {
                   // A phone's trailer: no damage, and no byte Brevora wrote.
                   editCopy(run, [](QByteArray& copy) { copy += QByteArray(16, '\0') + "trailer"; });
               }, Then::Kept, kChanged},
    TargetCase{"CopyEditedAndPaddedAfterItsEnd", [](Copies& run) {
                   // Same edit as CopyEditedByTheUser, then 512 zero bytes after the end marker.
                   const QByteArray record = readJpegMarkers(MemorySource(readFile(run.tgt("a.jpg")))).provenance;
                   writeFile(run.tgt("a.jpg"), withComment(testing::encodeJpeg(testing::patternImage(75, 100)), record)
                                                   + QByteArray(512, '\0'));
               }, Then::Kept, kChanged},
    TargetCase{"CopyTurnedByItsOrientationFlag", [](Copies& run) { editCopy(run, turnByFlag); }, Then::Kept, kChanged},
    TargetCase{"CopyGivenACaption", [](Copies& run) {
                   // A comment segment inserted right after the start-of-image marker, before the
                   // record.
                   editCopy(run, [](QByteArray& copy) { copy.insert(2, QByteArray("\xFF\xFE\x00\x0CGrandma's", 13)); });
               }, Then::Kept, kChanged},
    TargetCase{"CopyWhoseQuantisationTablesRotted", [](Copies& run) {
                   // Decodes without a word, at another quality: an edit cannot be told from it.
                   editCopy(run, [](QByteArray& copy) { copy[segmentAt(copy, "\xFF\xDB") + 10] ^= 0x40; });
               }, Then::Kept, kChanged},
    TargetCase{"CopyWhoseHuffmanTablesRotted", [](Copies& run) {
                   // Offset 5 from the marker skips the marker, the length and the class/id byte,
                   // leaving the 16 code-length counts.
                   editCopy(run, [](QByteArray& copy) {
                       const qsizetype at = segmentAt(copy, "\xFF\xC4") + 5;
                       // With every count zero the table defines no codes, so the picture data can
                       // no longer be decoded.
                       for (qsizetype i = at; i < at + 16; ++i)
                           copy[i] = '\0';
                   });
               }, Then::MadeAgainAsDamaged, ""},
    TargetCase{"CopyWithAMarkerBrokenInItsPictureData", [](Copies& run) { editCopy(run, breakMarkerInData); },
               Then::MadeAgainAsDamaged, ""},
    TargetCase{"OriginalThatLostItsExif", [](Copies& run) {
                   // The same picture: the record's marks have nothing to differ from.
                   ASSERT_TRUE(writeJpeg(run.src("a.jpg"), 400, 300));
               }, Then::Rewritten, ""},
    TargetCase{"AnotherPhotographWithoutExifAtTheOriginalsName", [](Copies& run) {
                   // A different scene of the same size, with no Exif for the record's marks to
                   // match.
                   ASSERT_TRUE(writeJpeg(run.src("a.jpg"), testing::sceneImage(7, 400, 300)));
               }, Then::Kept, kOther},
    TargetCase{"CopyWithTheLastReleasesRecord", [](Copies& run) {
                   // Same copy, record as the last release wrote it: it still fits, so it is left
                   // as it is.
                   editCopy(run, [](QByteArray& copy) { asMadeBy(copy, Release::Last); });
               }, Then::LeftAlone, ""},
    TargetCase{"CopyWithTheLastReleasesRecordOfAnEditedOriginal", [](Copies& run) {
                   editCopy(run, [](QByteArray& copy) { asMadeBy(copy, Release::Last); });
                   // The original is saved again at quality 50 after the copy was downgraded.
                   writePhotograph(run.src("a.jpg"), "2024:05:01 10:00:00", 50);
               }, Then::Rewritten, ""},
    TargetCase{"LastReleasesCopyCroppedInItsHeader", [](Copies& run) {
                   // Its picture data as made: only the size tells.
                   editCopy(run, [](QByteArray& copy) {
                       // The frame size comes from the copy as made, and the header is then cut 8
                       // pixels narrower.
                       const JpegFrame frame = readJpegMarkers(MemorySource(copy));
                       copy = testing::withFrameSize(copy, frame.width - 8, frame.height);
                       // The downgrade comes after the crop, so the record still describes the
                       // uncut copy.
                       asMadeBy(copy, Release::Last);
                   });
               }, Then::Kept, kChanged},
    TargetCase{"FirstReleasesCopyTurnedByItsOrientationFlag", [](Copies& run) {
                   editCopy(run, [](QByteArray& copy) {
                       // Turned first, then given the first release's record, which has no hashes
                       // to notice the change.
                       turnByFlag(copy);
                       asMadeBy(copy, Release::First);
                   });
               }, Then::Kept, kChanged},
    TargetCase{"FirstReleasesCopyWithOtherTables", [](Copies& run) {
                   editCopy(run, [](QByteArray& copy) {
                       // One bit of a quantisation table value, the same offset the rotted-tables
                       // row uses.
                       copy[segmentAt(copy, "\xFF\xDB") + 10] ^= 0x01;
                       asMadeBy(copy, Release::First);
                   });
               }, Then::Kept, kChanged},
    TargetCase{"FirstReleasesCopyWithItsJfifSegmentRewritten", [](Copies& run) {
                   editCopy(run, [](QByteArray& copy) {
                       // Offset 14 from the APP0 marker falls in the density fields, after the
                       // marker, length, identifier, version and units.
                       copy[segmentAt(copy, "\xFF\xE0") + 14] ^= 0x01;  // the density
                       asMadeBy(copy, Release::First);
                   });
               }, Then::Kept, kChanged},
    TargetCase{"FirstReleasesCopyWithAnEditorsSegment", [](Copies& run) {
                   editCopy(run, [](QByteArray& copy) {
                       // The literal is split after "\x0E" so the A of "Adobe" is not read as
                       // another hex digit; the 16 bytes are the marker, a length of 14 and 12
                       // bytes of payload.
                       copy.insert(segmentAt(copy, "\xFF\xDB"), QByteArray("\xFF\xEE\x00\x0E" "Adobe\x00\x64\x00\x00\x00\x00\x01", 16));
                       asMadeBy(copy, Release::First);
                   });
               }, Then::Kept, kChanged},
    TargetCase{"CopyWithItsRecordCut", [](Copies& run) {
                   // Both texts are 13 bytes, so the segment length stays valid while the record
                   // no longer reads as one.
                   QByteArray copy = readFile(run.tgt("a.jpg"));
                   copy.replace("Brevora copy\n", "Someone else\n");
                   writeFile(run.tgt("a.jpg"), copy);
               }, Then::Kept, kNotOurs}),
    testing::CaseName());

/// What appears at a stale copy's name after the run looked and before
/// the copy is put in place: the writer judges it again, through the file
/// it opened.
struct LastMomentCase {
    // Row name; "Link" also selects the links guard.
    const char* name;
    // Runs inside the writer, after the scan judged the copy stale and before the replacement goes
    // in.
    std::function<void(Copies&)> change;
    // What the run must report for a.jpg: a kept kind, Written or NotHandled.
    Outcome outcome;
};

// Parameterised fixture for the changes made at the moment of writing.
class ChangedJustBeforeTheWrite : public Copies, public ::testing::WithParamInterface<LastMomentCase> {};

// The change lands after the run's look, so only the replace step's own check can catch it.
TEST_P(ChangedJustBeforeTheWrite, IsJudgedAgain)
{
    if (QByteArray(GetParam().name) == "Link")
        BREVORA_NEEDS_LINKS();
    // First run at full quality, then the original saved again at 50 so the second run has a write
    // to make.
    writePhotograph(src("a.jpg"), "2024:05:01 10:00:00");
    scanAndRun();
    writePhotograph(src("a.jpg"), "2024:05:01 10:00:00", 50);  // the copy is now stale
    // The hook alters the target each time the writer is called, then delegates to the scan's
    // writer.
    engine.setImageWriter([this](const platform::Replacement& copy) {
        GetParam().change(*this);
        return engine.lastScan().originals.writer()(copy);
    });
    scanAndRun();
    // A kept entry wins; otherwise exactly one write counts as Written, and anything else is
    // NotHandled.
    const Outcome outcome = !engine.ledger().kept().empty() ? engine.ledger().kept()[0].kind
        : engine.ledger().counts().written == 1                ? Outcome::Written
                                                  : Outcome::NotHandled;
    EXPECT_EQ(outcome, GetParam().outcome);
    // Kept or written, no row may produce a failure.
    EXPECT_TRUE(engine.ledger().failures().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ChangedJustBeforeTheWrite, ::testing::Values(
    LastMomentCase{"EditedCopy", [](Copies& run) {
                       // Another picture with the true record attached.
                       const QByteArray record = readJpegMarkers(MemorySource(readFile(run.tgt("a.jpg")))).provenance;
                       writeFile(run.tgt("a.jpg"), withComment(testing::encodeJpeg(testing::patternImage(75, 100)), record));
                   }, Outcome::KeptChanged},
    LastMomentCase{"Link", [](Copies& run) {
                       // The name becomes a link to a user's photograph outside the target.
                       writeFile(run.tree.path("elsewhere.jpg"), userPhoto());
                       QFile::remove(run.tgt("a.jpg"));
                       ASSERT_TRUE(testing::symLink(run.tree.path("elsewhere.jpg"), run.tgt("a.jpg")));
                   }, Outcome::KeptNotOurs},
    LastMomentCase{"CopyOfAnotherPhotograph", [](Copies& run) {
                       // The record's taken time is percent-encoded, so the colons appear as %3A
                       // in the text replaced.
                       const QByteArray copy = readFile(run.tgt("a.jpg"));
                       QByteArray record = readJpegMarkers(MemorySource(copy)).provenance;
                       record.replace("taken=2024%3A05%3A01", "taken=2023%3A01%3A09");
                       // The same picture with a record that claims another photograph's time.
                       writeFile(run.tgt("a.jpg"), withRecord(copy, record));
                   }, Outcome::KeptOtherPhotograph},
    LastMomentCase{"CopyWithAMarkerBrokenInItsPictureData", [](Copies& run) { editCopy(run, breakMarkerInData); },
                   Outcome::Written},
    LastMomentCase{"CopyCutShort", [](Copies& run) {
                       const QByteArray copy = readFile(run.tgt("a.jpg"));
                       // Ten bytes short is still damage, and is written over.
                       writeFile(run.tgt("a.jpg"), copy.left(copy.size() - 10));
                   }, Outcome::Written}),
    testing::CaseName());

// Root opens every file: the replace step's own check of a file it cannot
// read is reached only as an unprivileged user.
TEST_F(Copies, AsUnprivilegedUserAFileLockedAtTheNameAfterTheLookIsKeptByTheReplaceStep)
{
#ifdef _WIN32
    // The platform guard covers permission-bit files.
    BREVORA_POSIX_ONLY("files locked with permission bits");
#else
    // Root reads a mode-0 file, so the check under test is never reached when run as root.
    if (testing::readsEveryFolder())
        GTEST_SKIP() << "needs an unprivileged user: see the UnreadableFolderAsNobody test";
    writePhotograph(src("a.jpg"), "2024:05:01 10:00:00");
    scanAndRun();
    // Quality 50 makes the copy stale, so the run reaches the writer for a.jpg.
    writePhotograph(src("a.jpg"), "2024:05:01 10:00:00", 50);  // the copy is now stale
    // chmod needs the path in the file system's encoding.
    const QByteArray copy = QFile::encodeName(tgt("a.jpg"));
    const QByteArray before = readFile(tgt("a.jpg"));
    int written = 0;
    // Locking the file inside the writer puts the change after the run's first look.
    engine.setImageWriter([&](const platform::Replacement& replacement) {
        // Past the run's first look, which would have kept it before decoding.
        EXPECT_EQ(::chmod(copy.constData(), 0), 0);
        ++written;
        return engine.lastScan().originals.writer()(replacement);
    });
    scanAndRun();
    ::chmod(copy.constData(), 0644);
    // The writer ran once: the replace step, not the look, kept the file.
    EXPECT_EQ(written, 1);
    ASSERT_EQ(engine.ledger().kept().size(), 1u);
    EXPECT_EQ(engine.ledger().kept()[0].kind, Outcome::KeptNotOurs);
    EXPECT_EQ(readFile(tgt("a.jpg")), before);
#endif
}

TEST_F(Copies, TheUsersOwnPhotographInATargetInsideTheSourceIsKept)
{
    // The one original; small/a.jpg must not count as a second image.
    ASSERT_TRUE(writeJpeg(src("a.jpg"), 400, 300));
    const QByteArray own = userPhoto();
    // writeFile creates the small folder, which then becomes the target.
    writeFile(src("small/a.jpg"), own);  // the target, inside the source
    engine.target = src("small");
    scanAndRun();
    // Only src/a.jpg is counted, so the target below the source is left out of the scan.
    EXPECT_EQ(engine.lastScan().totals.images, 1) << "the target is not scanned";
    EXPECT_EQ(readFile(src("small/a.jpg")), own);
    EXPECT_TRUE(engine.ledger().failures().empty()) << "a kept file is no failure";
    ASSERT_EQ(engine.ledger().kept().size(), 1u);
    EXPECT_EQ(engine.ledger().kept()[0].path, src("small/a.jpg"));
    // Kept, and reported with the not-ours text.
    EXPECT_EQ(engine.ledger().kept()[0].reason, "a file Brevora did not make stands at this name; it was kept");
}


// Two pairs of names that differ only by case meet on a FAT target through FUSE.
TEST_F(Copies, TwoPhotographsWithOneNameOnAFoldingTargetNeverReplaceEachOther)
{
    // A FAT file system through FUSE: IMG_1.JPG and img_1.jpg are one file.
    const QString image = tree.path("card.img");
    // The temporary QFile creates the file; the resize below gives it 16 MiB for mkfs.vfat.
    QFile(image).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile(image).resize(16 * 1024 * 1024));
    testing::makePath(tree.path("card"));
    // The test is skipped when formatting or mounting fails.
    if (QProcess::execute("mkfs.vfat", {image}) != 0
        || QProcess::execute("fusefat", {"-o", "rw+", image, tree.path("card")}) != 0)
        GTEST_SKIP() << "no FAT file system through FUSE here (mkfs.vfat, fusefat, /dev/fuse)";
    // Unmounts on every exit after a successful mount, failed asserts included.
    const auto unmount = qScopeGuard([&] { QProcess::execute("fusermount", {"-u", tree.path("card")}); });
    // IMG_1.JPG and img_1.jpg fold to one name at the top.
    ASSERT_TRUE(writeJpeg(src("IMG_1.JPG"), 400, 300));
    ASSERT_TRUE(writeJpeg(src("img_1.jpg"), 300, 400));
    // Trip and trip fold to one folder, so the two x.jpg copies collide.
    ASSERT_TRUE(writeJpeg(src("Trip/x.jpg"), 200, 100));
    ASSERT_TRUE(writeJpeg(src("trip/x.jpg"), 100, 200));
    engine.target = tree.path("card");
    scanAndRun();

    // One refusal per clash: two clashes, two failures, both with the same-name reason.
    ASSERT_EQ(engine.ledger().failures().size(), 2u);
    for (const ImageProblem& problem : engine.ledger().failures())
        EXPECT_EQ(problem.reason, "another photograph of this run has the same name on this target");
    // One file, the copy of the photograph that was not refused.
    const QStringList onCard = QDir(tree.path("card")).entryList(QDir::Files);
    // Only one file at the card's top; Trip/trip is a folder and is not listed.
    ASSERT_EQ(onCard.size(), 1);
    // One failure is an x.jpg; the other names the refused top-level photograph.
    const QString refused = QFileInfo(engine.ledger().failures()[0].path).fileName() == "x.jpg"
        ? QFileInfo(engine.ledger().failures()[1].path).fileName()
        : QFileInfo(engine.ledger().failures()[0].path).fileName();
    const auto record = Provenance::fromComment(
        readJpegMarkers(MemorySource(readFile(tree.path("card/") + onCard[0]))).provenance);
    ASSERT_TRUE(record.has_value());
    // The copy on the card belongs to the other photograph of that pair.
    EXPECT_NE(QString::fromUtf8(record->name), refused);
    EXPECT_EQ(QDir(tree.path("card/trip")).entryList(QDir::Files).size(), 1);
    // No temporary with the ".brevora-" prefix may be left behind, hidden or not.
    EXPECT_TRUE(QDir(tree.path("card")).entryList(QDir::Hidden | QDir::Files).filter(".brevora-").isEmpty());
}

TEST_F(Copies, AFolderSwappedForALinkDuringTheRunTakesNoCopy)
{
    // The folder swap makes a symbolic link.
    BREVORA_NEEDS_LINKS();
    for (const char* name : {"Sub/a.jpg", "Sub/b.jpg", "Sub/c.jpg"})
        ASSERT_TRUE(writeJpeg(src(name), 200, 150));
    testing::makePath(tree.path("elsewhere"));
    // One worker writes the three copies one after another, so the swap lands between writes.
    engine.setWorkers(1);
    int written = 0;
    engine.setImageWriter([&](const platform::Replacement& copy) {
        const EntryOutcome outcome = engine.lastScan().originals.writer()(copy);
        // Only after the first copy: Sub moves aside and a link to an empty folder takes its name.
        if (++written == 1) {
            // After the first copy, Sub becomes a link to a folder elsewhere.
            QDir().rename(tgt("Sub"), tgt("Sub.moved"));
            testing::symLink(tree.path("elsewhere"), tgt("Sub"));
        }
        return outcome;
    });
    scanAndRun();
    // Nothing is written through the link.
    EXPECT_TRUE(QDir(tree.path("elsewhere")).isEmpty());
    // The two copies still due are both refused as linked-folder cases.
    EXPECT_EQ(engine.ledger().failures().size(), 2u);
    for (const ImageProblem& problem : engine.ledger().failures())
        EXPECT_EQ(problem.kind, Outcome::RefusedLinkedFolder);
}

TEST_F(Copies, AMiddleFolderSwappedForALinkLeadsNoCopyOfItsSubfoldersOut)
{
    BREVORA_NEEDS_LINKS();
    // Sub holds one copy directly, and the other three lie in Deep and Deeper below it.
    for (const char* name : {"Sub/a.jpg", "Sub/Deep/b.jpg", "Sub/Deep/c.jpg", "Sub/Deep/Deeper/d.jpg"})
        ASSERT_TRUE(writeJpeg(src(name), 200, 150));
    testing::makePath(tree.path("elsewhere"));
    engine.setWorkers(1);
    int written = 0;
    engine.setImageWriter([&](const platform::Replacement& copy) {
        const EntryOutcome outcome = engine.lastScan().originals.writer()(copy);
        if (++written == 1) {
            // After the first copy the folder above Deep moves out of the
            // target and a link to it takes its place: Deep and Deeper are
            // the very folders checked, but reached through the link.
            QDir().rename(tgt("Sub"), tree.path("elsewhere/Sub"));
            testing::symLink(tree.path("elsewhere/Sub"), tgt("Sub"));
        }
        return outcome;
    });
    scanAndRun();
    // Only the copy written before the swap exists below elsewhere.
    EXPECT_EQ(testing::filesBelow(tree.path("elsewhere")).keys(), QStringList{"/Sub/a.jpg"});
    // Three refusals, one for each copy still due, all naming Sub as the link even for the deeper
    // folders.
    ASSERT_EQ(engine.ledger().failures().size(), 3u);
    for (const ImageProblem& problem : engine.ledger().failures()) {
        EXPECT_EQ(problem.kind, Outcome::RefusedLinkedFolder);
        EXPECT_EQ(problem.reason, "refused: the folder " + tgt("Sub/")
                                      + " is a link, and copies are never written through links");
    }
}

// One case of folder mode mirroring: the source folder's bits and what its mirror in the target
// must get.
struct FolderModeCase {
    const char* name;
    int source;    ///< the source folder's permission bits
    // Worked from the table: 0555 gives 0755 and 0500 gives 0700, the source's bits plus owner
    // write.
    int mirrored;  ///< its mirror's, under a umask of 022
};

class MirroredFolderMode : public Copies, public ::testing::WithParamInterface<FolderModeCase> {};

// Run as nobody too: a folder the owner cannot write into is then refused
// for real, as root never is.
TEST_P(MirroredFolderMode, TakesTheSourcesModeAndLetsTheOwnerWriteCopies)
{
#ifdef _WIN32
    // Guarded: permission bits and umask are POSIX only.
    BREVORA_POSIX_ONLY("folder permission bits and the umask");
#else
    // The case table's expected modes assume umask 022.
    const mode_t umask = ::umask(022);
    // Puts the umask back and reopens Folder, even when an assert fails midway.
    const auto restore = qScopeGuard([&] {
        ::umask(umask);
        ::chmod(QFile::encodeName(src("Folder")).constData(), 0755);
    });
    ASSERT_TRUE(writeJpeg(src("Folder/a.jpg"), 120, 90));
    // Applied after the photo is written, since a folder without owner write would refuse it.
    ASSERT_EQ(::chmod(QFile::encodeName(src("Folder")).constData(), static_cast<mode_t>(GetParam().source)), 0);
    scanAndRun();
    // A copy must be written even into a mirror of a read-only folder.
    EXPECT_TRUE(engine.ledger().failures().empty()) << failure().toStdString();
    EXPECT_TRUE(exists(tgt("Folder/a.jpg")));
    struct stat made{};
    ASSERT_EQ(::stat(QFile::encodeName(tgt("Folder")).constData(), &made), 0);
    // Only the nine permission bits are compared.
    EXPECT_EQ(made.st_mode & 0777, static_cast<mode_t>(GetParam().mirrored));
#endif
}

INSTANTIATE_TEST_SUITE_P(Modes, MirroredFolderMode, ::testing::Values(
    FolderModeCase{"Usual", 0755, 0755},
    FolderModeCase{"PrivateStaysPrivate", 0700, 0700},
    FolderModeCase{"ReadOnlyArchiveGainsTheOwnersWrite", 0555, 0755},
    FolderModeCase{"OwnerReadOnlyGainsWrite", 0500, 0700},
    FolderModeCase{"GroupKeepsWhatTheSourceGaveIt", 0750, 0750}),
    testing::CaseName());

// Two drivers on one source and target, started together, both creating the same F<n>/G folders.
TEST_F(Copies, TwoRunsIntoOneTargetAtOnceBothSucceed)
{
    for (int folder = 0; folder < 6; ++folder)
        ASSERT_TRUE(writeJpeg(src(QStringLiteral("F%1/G/a.jpg").arg(folder)), 120, 90));
    testing::EngineDriver second;
    second.source = engine.source;
    second.target = engine.target;
    second.copy = engine.copy;
    // Both scans finish before either run starts, so each judged the target empty.
    engine.scan();
    second.scan();

    engine.startRun();
    second.startRun();
    // startRun returns at once; the test waits until neither driver is busy.
    testing::waitUntil([&] { return !engine.busy() && !second.busy(); });

    // Neither run may fail to make a folder, nor keep a copy the other run wrote.
    for (const testing::EngineDriver* run : {&engine, &second}) {
        for (const ImageProblem& problem : run->ledger().failures())
            EXPECT_NE(problem.kind, Outcome::FolderNotMade) << problem.reason.toStdString();
        // The other run's copy, renamed over the name in between, is judged
        // as itself: never a file Brevora did not make.
        for (const ImageProblem& kept : run->ledger().kept())
            ADD_FAILURE() << kept.path.toStdString() << ": " << kept.reason.toStdString();
    }
    for (int folder = 0; folder < 6; ++folder)
        EXPECT_EQ(testing::jpegSize(tgt(QStringLiteral("F%1/G/a.jpg").arg(folder))), std::make_pair(100, 75));
}

TEST_F(Copies, CopiesAndFoldersAreNoMoreReadableThanTheirOriginals)
{
#ifdef _WIN32
    BREVORA_POSIX_ONLY("permission bits and the umask");
#else
    // Kept to restore once the run is done; the expected modes assume 022.
    const mode_t previous = ::umask(022);
    // Others get to the source through the folders above it: only its own
    // bits keep them out.
    ::chmod(QFile::encodeName(tree.root()).constData(), 0755);
    ASSERT_TRUE(writeJpeg(src("Private/a.jpg"), 120, 90));
    ASSERT_TRUE(writeJpeg(src("Shared/b.jpg"), 120, 90));
    ::chmod(QFile::encodeName(src("Private")).constData(), 0700);
    ::chmod(QFile::encodeName(src("Private/a.jpg")).constData(), 0600);
    ::chmod(QFile::encodeName(src("Shared/b.jpg")).constData(), 0664);
    scanAndRun();
    ::umask(previous);
    const auto mode = [](const QString& path) {
        struct stat st {};
        ::stat(QFile::encodeName(path).constData(), &st);
        return st.st_mode & 0777;
    };
    // The mirror of a 0700 folder and a 0600 photo keep those bits.
    EXPECT_EQ(mode(tgt("Private")), 0700u);
    EXPECT_EQ(mode(tgt("Private/a.jpg")), 0600u);
    // 0664 comes out as 0644: the group write bit goes.
    EXPECT_EQ(mode(tgt("Shared/b.jpg")), 0644u) << "within the umask";
#endif
}

// One access case: the modes of root, source, photo and target, and the copy mode and report
// expected.
struct PrivacyCase {
    const char* name;
    int rootMode;    ///< the folder holding both source and target
    int sourceMode;
    int photoMode;
    int targetMode;  ///< the target, made before the run
    int copyMode;
    // Whether the ledger must report the target as letting in more people than the source.
    bool targetWider;
};

// Parameterised fixture over PrivacyCase rows.
class PrivacyOfCopies : public Copies, public ::testing::WithParamInterface<PrivacyCase> {};

// Run as nobody too. Who may read an original is told by its own bits and by
// every folder on its way; its copy is no more readable, and a target that
// lets in more people than the source is told once.
TEST_P(PrivacyOfCopies, AsUnprivilegedUserACopyIsNoMoreReadableThanItsOriginal)
{
#ifdef _WIN32
    BREVORA_POSIX_ONLY("permission bits and the umask");
#else
    // Case, umask and chmod helper used throughout.
    const PrivacyCase& c = GetParam();
    const mode_t umask = ::umask(022);
    const auto chmod = [](const QString& path, int mode) {
        return ::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode));
    };
    // The root goes back to 0700 and the source to 0755 whatever happens, so the fixture can clean
    // up.
    const auto restore = qScopeGuard([&] {
        ::umask(umask);
        chmod(tree.root(), 0700);
        chmod(src(), 0755);
    });
    ASSERT_TRUE(writeJpeg(src("a.jpg"), 120, 90));
    // The photo first and the root last, so each chmod can still reach its path.
    ASSERT_EQ(chmod(src("a.jpg"), c.photoMode), 0);
    ASSERT_EQ(chmod(src(), c.sourceMode), 0);
    ASSERT_EQ(chmod(tgt(), c.targetMode), 0);
    ASSERT_EQ(chmod(tree.root(), c.rootMode), 0);
    scanAndRun();
    EXPECT_TRUE(engine.ledger().failures().empty()) << failure().toStdString();
    struct stat copy {};
    ASSERT_EQ(::stat(QFile::encodeName(tgt("a.jpg")).constData(), &copy), 0);
    // From the table: a 0644 photo in a 0700 source gives a 0600 copy; a 0711 source still gives
    // 0644.
    EXPECT_EQ(copy.st_mode & 0777, static_cast<mode_t>(c.copyMode));
    // widerTarget is the target's path in the rows that expect it, empty otherwise.
    EXPECT_EQ(engine.ledger().widerTarget(), c.targetWider ? tgt() : QString());
    struct stat target {};
    ASSERT_EQ(::stat(QFile::encodeName(tgt()).constData(), &target), 0);
    // Only copies are narrowed; the target folder keeps the mode the test gave it.
    EXPECT_EQ(target.st_mode & 0777, static_cast<mode_t>(c.targetMode)) << "the user's folder is left as it is";
#endif
}

// A 0700 root shuts others out of both trees, so nothing is reported even though the target is
// 0755.
INSTANTIATE_TEST_SUITE_P(Modes, PrivacyOfCopies, ::testing::Values(
    PrivacyCase{"PrivateSourceIntoASharedTarget", 0755, 0700, 0644, 0755, 0600, true},
    PrivacyCase{"GroupSourceIntoASharedTarget", 0755, 0750, 0644, 0755, 0640, true},
    PrivacyCase{"PrivateSourceIntoAGroupTarget", 0755, 0700, 0644, 0750, 0600, true},
    PrivacyCase{"SearchOnlySourceIntoAListableTarget", 0755, 0711, 0644, 0755, 0644, true},
    PrivacyCase{"SharedSourceIntoASharedTarget", 0755, 0755, 0644, 0755, 0644, false},
    PrivacyCase{"PrivateSourceIntoAPrivateTarget", 0755, 0700, 0644, 0700, 0600, false},
    PrivacyCase{"SharedSourceIntoAPrivateTarget", 0755, 0755, 0644, 0700, 0644, false},
    PrivacyCase{"PrivatePhotographInASharedFolder", 0755, 0755, 0600, 0755, 0600, false},
    PrivacyCase{"GroupPhotographInASharedFolder", 0755, 0755, 0640, 0755, 0640, false},
    PrivacyCase{"AFolderAboveBothKeepsTheOthersOut", 0700, 0755, 0644, 0755, 0600, false}),
    testing::CaseName());

// Run as nobody too.
TEST_F(Copies, AsUnprivilegedUserAnUpToDateCopyBecomesAsPrivateAsItsOriginalBecame)
{
#ifdef _WIN32
    // Guarded: permission bits are POSIX only.
    BREVORA_POSIX_ONLY("permission bits");
#else
    const mode_t umask = ::umask(022);
    const auto chmod = [](const QString& path, int mode) {
        return ::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode));
    };
    const auto mode = [](const QString& path) {
        struct stat st {};
        ::stat(QFile::encodeName(path).constData(), &st);
        return st.st_mode & 0777;
    };
    const auto restore = qScopeGuard([&] {
        ::umask(umask);
        chmod(tree.root(), 0700);
    });
    ASSERT_TRUE(writeJpeg(src("a.jpg"), 120, 90));
    ASSERT_TRUE(writeJpeg(src("b.jpg"), 120, 90));
    // With the root open, the first copies come out 0644.
    ASSERT_EQ(chmod(tree.root(), 0755), 0);
    scanAndRun();
    ASSERT_EQ(mode(tgt("a.jpg")), 0644u);
    // After the first run, the original of a.jpg becomes private and the copy of b.jpg is made
    // private by hand.
    ASSERT_EQ(chmod(src("a.jpg"), 0600), 0);
    ASSERT_EQ(chmod(tgt("b.jpg"), 0600), 0);
    scanAndRun();
    // Both copies are still up to date, so no write happens; modes change in place.
    EXPECT_EQ(engine.ledger().counts().upToDate, 2);
    EXPECT_EQ(mode(tgt("a.jpg")), 0600u);
    // a's copy follows its original down to 0600; b's copy keeps the 0600 the user gave it.
    EXPECT_EQ(mode(tgt("b.jpg")), 0600u) << "a copy the user made more private stays so";
#endif
}

TEST_F(Copies, AKilledRunsTemporariesGoAndNothingElse)
{
    // The test needs a target to sweep; one photograph is enough.
    ASSERT_TRUE(writeJpeg(src("a.jpg"), 120, 90));
    // A process that has ended stands for the killed run.
#ifdef _WIN32
    QProcess child;
    // Windows: cmd.exe exits at once, and its process id serves as the ended run.
    child.start(QStringLiteral("cmd.exe"), {"/c", "exit"});
    ASSERT_TRUE(child.waitForStarted());
    const qint64 gone = child.processId();
    ASSERT_TRUE(child.waitForFinished());
#else
    // POSIX: a child that exits at once; waitpid reaps it so its id names no live process.
    const pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    ASSERT_GT(gone, 0);
    waitpid(gone, nullptr, 0);
#endif
    // A temporary named with the ended process's id: the run removes it.
    const QString left = tgt(QStringLiteral(".brevora-%1-1f2e.tmp").arg(gone));
    // One named with this process's id stands for a live run and stays.
    const QString live = tgt(QStringLiteral(".brevora-%1-3c4d.tmp").arg(QCoreApplication::applicationPid()));
    writeFile(left, "half a copy");
    writeFile(live, "another run's work");
    // Near-miss names the user owns: no digits after the prefix, and no prefix at all.
    writeFile(tgt(".brevora-notes.tmp"), "the user's");
    writeFile(tgt("b.jpg.tmp"), "the user's");
    scanAndRun();
    EXPECT_FALSE(exists(left));
    EXPECT_TRUE(exists(live));
    EXPECT_TRUE(exists(tgt(".brevora-notes.tmp")));
    EXPECT_TRUE(exists(tgt("b.jpg.tmp")));
    EXPECT_TRUE(engine.ledger().failures().empty());
}

TEST(Provenance, TheRecordReadsBackAndRefusesWhatIsNotOne)
{
    // The name holds a non-ASCII byte, a newline, '=' and '%', so a round trip shows they are
    // escaped.
    Provenance record{"caf\xE9 \n=%.jpg", 123456789, {1700000000, 123456789}, 320, 240, "Normal Web", "no-location", {}, {}, {}, {}, {}};
    record.copyHash = "89ab";
    record.copyData = "0123abcd";
    record.originalHead = "4567ef";
    // Marks hold a newline and '=' too, with the same need for escaping.
    record.marks = {"2024:05:01 10:00:00.25", "CAM 0042\n=", "a1b2"};
    record.picture = {{4000, 3000}, 0x00f0e1d2c3b4a596ULL, true};
    // Every field reads back equal to what toComment wrote.
    EXPECT_EQ(Provenance::fromComment(record.toComment()), record);
    // The last release reads the hash of the picture data under its own key.
    EXPECT_TRUE(record.toComment().contains("\ncopy-data-sha1=0123abcd\n"));
    EXPECT_TRUE(record.toComment().contains("\npicture-dhash=00f0e1d2c3b4a596\n"));
    // Written by earlier versions, without the whole copy's hash or the
    // picture's mark: read as such.
    Provenance old = record;
    // Without the copy hash and the picture mark the record reads back but is not sealed.
    old.copyHash.clear();
    old.picture = {};
    const auto readBack = Provenance::fromComment(old.toComment());
    ASSERT_TRUE(readBack.has_value());
    EXPECT_FALSE(readBack->sealed());
    EXPECT_EQ(*readBack, old);
    // A mark missing its pixel line is dropped whole: picture.known reads false.
    QByteArray halfMark = record.toComment();
    halfMark.replace("original-pixels=4000x3000\n", "");
    EXPECT_FALSE(Provenance::fromComment(halfMark)->picture.known) << "a mark is whole or not there";
    // A record missing the fields after source, a plain comment, and a size with a non-digit all
    // fail to read.
    EXPECT_FALSE(Provenance::fromComment("Brevora copy\nsource=a.jpg\n"));
    EXPECT_FALSE(Provenance::fromComment("taken at dawn"));
    QByteArray badSize = record.toComment();
    badSize.replace("size=123456789", "size=12x");
    EXPECT_FALSE(Provenance::fromComment(badSize));
}

// One time and the decimal text the record must hold for it.
struct RecordedTimeCase {
    const char* name;
    // Whole seconds and a nanosecond part, the part that is positive even before 1970.
    platform::FileTime time;
    const char* text;  ///< nanoseconds since 1970, as the record says them
};

// Parameterised over RecordedTimeCase rows.
class RecordedTime : public ::testing::TestWithParam<RecordedTimeCase> {};

TEST_P(RecordedTime, IsExactInTheRecordAndReadsBack)
{
    // Only the time matters here; the other fields are fixed.
    Provenance record{"a.jpg", 1, GetParam().time, 32, 32, "Normal Web", "all", {}, {}, {}, {}, {}};
    const QByteArray comment = record.toComment();
    // The decimal must appear whole between newlines; on failure the comment is printed.
    EXPECT_TRUE(comment.contains(QByteArray("\nmodified-ns=") + GetParam().text + '\n')) << comment.toStdString();
    const auto readBack = Provenance::fromComment(comment);
    ASSERT_TRUE(readBack.has_value());
    EXPECT_EQ(readBack->modified, GetParam().time);
}

// Worked: {-1, 500000000} is -1e9 + 5e8 = -500000000, and {9223372036, 854775808} is 2^63, one
// past what a signed 64-bit value holds.
INSTANTIATE_TEST_SUITE_P(Provenance, RecordedTime, ::testing::Values(
    RecordedTimeCase{"TheFirstNanosecond", {0, 1}, "1"},
    RecordedTimeCase{"TheLastThat64BitNanosecondsHold", {9223372036, 854775807}, "9223372036854775807"},
    RecordedTimeCase{"OneNanosecondLater", {9223372036, 854775808}, "9223372036854775808"},
    RecordedTimeCase{"TheYear2300", {10413792000, 0}, "10413792000000000000"},
    RecordedTimeCase{"HalfASecondBefore1970", {-1, 500000000}, "-500000000"},
    RecordedTimeCase{"ADayBefore1970", {-86400, 0}, "-86400000000000"},
    RecordedTimeCase{"ADayAndANanosecondBefore1970", {-86401, 999999999}, "-86400000000001"}),
    testing::CaseName());

// A record whose time wrapped round 64 bits must still match the true time.
TEST(Provenance, ARecordWrittenWithATimeWrappedRound64BitsIsStillTheSameMaking)
{
    // 2300-01-01 in nanoseconds, less 2^64: what such a record holds.
    QByteArray legacy = "Brevora copy\nsource=a.jpg\nsize=1\nmodified-ns=-8032952073709551616\nbox=32x32\n"
                        "preset=Normal Web\nmetadata=all\n";
    const auto old = Provenance::fromComment(legacy);
    ASSERT_TRUE(old.has_value());
    Provenance now = *old;
    now.modified = {10413792000, 0};
    // The wrapped value matches the exact time only; one nanosecond more no longer does.
    EXPECT_TRUE(old->sameMaking(now));
    now.modified = {10413792000, 1};
    EXPECT_FALSE(old->sameMaking(now));
    // A non-digit after the sign makes the whole record unreadable.
    EXPECT_FALSE(Provenance::fromComment(legacy.replace("modified-ns=-8", "modified-ns=-x")));
}

TEST(Provenance, OnlyOurTemporaryNamesAreTemporaries)
{
    // One or two groups of digits after the prefix are accepted.
    EXPECT_TRUE(platform::isTemporaryName(".brevora-123-9af0.tmp"));
    EXPECT_TRUE(platform::isTemporaryName(".brevora-9af0.tmp"));
    // Empty or wordy middles, a missing dot and an extra suffix are all refused.
    EXPECT_FALSE(platform::isTemporaryName(".brevora-.tmp"));
    EXPECT_FALSE(platform::isTemporaryName(".brevora-notes.tmp"));
    EXPECT_FALSE(platform::isTemporaryName("brevora-123-9af0.tmp"));
    EXPECT_FALSE(platform::isTemporaryName(".brevora-123-9af0.tmp.jpg"));
}

}  // namespace
}  // namespace brevora

namespace brevora {
namespace {

/// A folder gone or locked between SCAN and CREATE: named once as a folder,
/// its images not tried one by one, the counters still reaching the end.
void expectFolderNamedOnce(const testing::EngineDriver& engine, const QString& folder, const QString& reason)
{
    // A gone folder is no image failure; it appears once among gone folders, with its path and
    // reason.
    EXPECT_TRUE(engine.ledger().failures().empty());
    ASSERT_EQ(engine.ledger().goneFolders().size(), 1u);
    EXPECT_EQ(engine.ledger().goneFolders()[0].path, folder);
    EXPECT_EQ(engine.ledger().goneFolders()[0].reason, reason);
}

TEST_F(Copies, AFolderRemovedAfterTheScanIsNamedOnceNotCountedAsImages)
{
    ASSERT_TRUE(writeJpeg(src("a.jpg"), 120, 90));
    ASSERT_TRUE(writeJpeg(src("Gone/b.jpg"), 120, 90));
    ASSERT_TRUE(writeJpeg(src("Gone/c.jpg"), 120, 90));
    // The scan counts three images before Gone is removed.
    engine.scan();
    ASSERT_EQ(engine.lastScan().totals.images, 3);
    ASSERT_TRUE(QDir(src("Gone")).removeRecursively());
    engine.run();
    // The trailing slash marks a folder, and the reason is the system's words for a missing path.
    expectFolderNamedOnce(engine, src("Gone/"), testing::systemWords(testing::SystemFailure::NotThere));
    EXPECT_TRUE(exists(tgt("a.jpg")));
    // The copy of a.jpg is still made, and no Gone folder is created.
    EXPECT_FALSE(exists(tgt("Gone"))) << "nothing is made for a folder that is gone";
}

TEST_F(Copies, AsUnprivilegedUserAFolderLockedAfterTheScanIsNamedOnce)
{
#ifdef _WIN32
    BREVORA_POSIX_ONLY("folders locked with permission bits");
#else
    // Root reads mode-0 folders, so the lock would not show.
    if (testing::readsEveryFolder())
        GTEST_SKIP() << "needs an unprivileged user: see the UnreadableFolderAsNobody test";
    ASSERT_TRUE(writeJpeg(src("a.jpg"), 120, 90));
    ASSERT_TRUE(writeJpeg(src("Locked/b.jpg"), 120, 90));
    ASSERT_TRUE(writeJpeg(src("Locked/c.jpg"), 120, 90));
    engine.scan();
    ASSERT_EQ(engine.lastScan().totals.images, 3);
    // Locked after the scan, so the run finds it closed where the scan found it open.
    ASSERT_EQ(::chmod(QFile::encodeName(src("Locked")).constData(), 0), 0);
    engine.run();
    ::chmod(QFile::encodeName(src("Locked")).constData(), 0755);
    // Locked reads as "Permission denied", named once as a folder.
    expectFolderNamedOnce(engine, src("Locked/"), "Permission denied");
#endif
}

}  // namespace
}  // namespace brevora
