// The shared table of entries driven through the window: the run's ledger
// is what the window shows, a folder removed after the scan named once.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <QDir>
#include <QFile>
#include <QListWidget>

#include "ledgercase.h"
#include "platform/platform.h"
#include "runnotifier.h"
#include "systemcalls.h"
#include "windowfixture.h"

namespace brevora {
namespace {

/// Keeps what the desktop is told at a run's end.
class EndNotifier final : public RunNotifier {
public:
    // Holds the caller's vector by reference; only finished() records anything, so the vector gets
    // one entry for each run that reaches its end and nothing for progress or a stop.
    explicit EndNotifier(std::vector<RunEnd>& ends)
        : m_ends(ends)
    {
    }
    void progress(double) override {}
    void finished(const RunEnd& end) override { m_ends.push_back(end); }
    void stopped() override {}

private:
    std::vector<RunEnd>& m_ends;
};

class LedgerWindow : public testing::WindowTest {
protected:
    // Only the target folder is made here; each test writes its own source tree. The box is stored
    // in the settings that open() restores from.
    void SetUp() override
    {
        testing::makePath(tree.path("tgt"));
        store("Source", tree.path("src"));
        store("Target", tree.path("tgt"));
        store("IWidth", QString::number(testing::kLedgerBox));
        store("IHeight", QString::number(testing::kLedgerBox));
    }

    /// SCAN, then `betweenScanAndCreate`, then CREATE, in a fresh window.
    void scanAndCreate(const std::function<void()>& betweenScanAndCreate = {})
    {
        // A fresh window each time, so each call starts from the stored settings. The callback
        // runs after SCAN has listed what it found and before CREATE starts copying, and the run
        // must end with FINISHED in the file-name display.
        open();
        click("ScanButton");
        if (betweenScanAndCreate)
            betweenScanAndCreate();
        click("BuildButton");
        ASSERT_EQ(window->text(Control::DispFileName), "FINISHED");
    }

    QStringList listed() const
    {
        // Gives an empty list if ListAtoB is not found, so a caller's last() needs a list that is
        // there.
        QStringList items;
        const auto* list = window->findChild<QListWidget*>(QStringLiteral("ListAtoB"));
        for (int i = 0; list && i < list->count(); ++i)
            items << list->item(i)->text();
        return items;
    }
};

TEST_F(LedgerWindow, TheTableOfEntriesIsShownAsTheLedgerCountsIt)
{
    ASSERT_TRUE(testing::writeLedgerFirstRun(tree.root()));
    scanAndCreate();
    EXPECT_EQ(listed().last(), "1 copy written") << "the end line comes after every run";
    // The first window is dropped so the second run opens a new one over the tree that the second
    // write has changed.
    window.reset();

    ASSERT_TRUE(testing::writeLedgerSecondRun(tree.root()));
    dialogs.messages.clear();
    // The separator ends the path, so it matches the folder as the message names it.
    const QString gone = tree.path("src/" + testing::ledgerGoneFolder()) + platform::separator();
    std::vector<RunEnd> ends;
    scanAndCreate([&] {
        // Set between scan and create, so the notifier sees only the create run's end.
        window->setRunNotifier(std::make_unique<EndNotifier>(ends));
        EXPECT_TRUE(listed().contains("1 copy already up to date, 1 kept")) << listed().join(u'\n').toStdString();
        // The folder is removed after the scan has counted it, so create finds it gone; its images
        // then count as failed.
        ASSERT_TRUE(QDir(gone).removeRecursively());
    });

    const RunCounts expected = testing::expectedLedgerCounts();
    const RunCounts& counts = window->presenter().ledger().counts();
    EXPECT_EQ(counts.written, expected.written);
    EXPECT_EQ(counts.upToDate, expected.upToDate);
    EXPECT_EQ(counts.kept(), expected.kept());
    EXPECT_EQ(counts.inGoneFolders, expected.inGoneFolders);
    // The images of the folder gone failed, as the terminal counts them.
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].failed, expected.failed);
    EXPECT_EQ(ends[0].written, expected.written);
    // The last list line sums the second run, and the kept file is counted in it.
    EXPECT_EQ(listed().last(), "2 copies written, 1 already up to date, 1 kept");

    // One message; the folder named once, as a folder, never image by image.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    const QString& message = dialogs.messages[0];
    // The folder appears once, as a folder with the system's words for a missing path, and the
    // decoder's remarks and the kept file follow in the same message.
    EXPECT_TRUE(message.startsWith("1 folder could not be read:\n" + platform::displayPath(gone)
                                   + " - " + testing::systemWords(testing::SystemFailure::NotThere) + "\n\nTheir photographs were not resized.\n\n"))
        << message.toStdString();
    EXPECT_EQ(message.count(testing::ledgerGoneFolder()), 1) << message.toStdString();
    EXPECT_TRUE(message.contains("The decoder remarked on these images:\n" + QDir::toNativeSeparators(tree.path("src/odd.jpg"))))
        << message.toStdString();
    EXPECT_TRUE(message.contains("1 file in the target was kept:\n" + QDir::toNativeSeparators(tree.path("tgt/kept.jpg"))))
        << message.toStdString();
}

TEST_F(LedgerWindow, ATargetWiderThanAPrivateSourceIsToldOnceAtTheEnd)
{
#ifdef _WIN32
    BREVORA_POSIX_ONLY("permission bits");
#else
    ASSERT_TRUE(testing::writeJpeg(tree.path("src/a.jpg"), 64, 48));
    ASSERT_TRUE(testing::writeJpeg(tree.path("src/Sub/b.jpg"), 64, 48));
    // The root and target are open to all (0755) while the source is owner-only (0700), which
    // makes the target wider than the source.
    for (const auto& [path, mode] : {std::pair{tree.root(), 0755}, {tree.path("tgt"), 0755}, {tree.path("src"), 0700}})
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode)), 0);
    scanAndCreate();
    ::chmod(QFile::encodeName(tree.path("src")).constData(), 0755);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0], "The target folder " + platform::displayPath(tree.path("tgt/"))
                                       + " lets in people who cannot open the source folder; the copies in it were made "
                                         "as private as their photographs.");
#endif
}

}  // namespace
}  // namespace brevora
