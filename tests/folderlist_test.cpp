#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "folderlist.h"
#include "wait.h"

namespace brevora {
namespace {

/// A folder tree of its own size over folders made under the (throw-away)
/// home folder, so that the tree's drive is the home folder.
class FolderTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        list.resize(265, 156);
        list.show();
    }

    QString path(const QString& relative) const { return QDir::cleanPath(m_dir.path() + u'/' + relative); }
    void make(const QString& relative) { testing::makePath(path(relative)); }
    QFileSystemModel* model() const { return qobject_cast<QFileSystemModel*>(list.model()); }
    QModelIndex index(const QString& relative) const { return model()->index(path(relative)); }
    QString current() const { return model()->filePath(list.currentIndex()); }

    /// Waits until the model has listed a folder.
    void waitUntilListed(const QString& relative)
    {
        const QString folder = path(relative);
        for (int tries = 0; tries < 20 && !listed.contains(folder); ++tries)
            loaded.wait(500);
        ASSERT_TRUE(listed.contains(folder)) << folder.toStdString();
    }

    void click(const QString& relative, bool twice = false)
    {
        list.scrollTo(index(relative));
        const QPoint at = list.visualRect(index(relative)).center();
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
        if (twice) {
            // As a mouse sends it: the second press arrives as a double-click.
            QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at);
            QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, at);
        }
    }

    void wheel(int notches)
    {
        const QPoint at = list.viewport()->rect().center();
        QWheelEvent event(at, list.viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(list.viewport(), &event);
    }

    QTemporaryDir m_dir{QDir::homePath() + "/treeXXXXXX"};
    FolderList list;
    QSignalSpy picks{&list, &FolderList::folderPicked};
    QSignalSpy loaded{model(), &QFileSystemModel::directoryLoaded};
    QStringList listed;
    QMetaObject::Connection m_record = QObject::connect(
        model(), &QFileSystemModel::directoryLoaded, [this](const QString& folder) { listed << QDir::cleanPath(folder); });
};

TEST_F(FolderTree, ShowsTheProgramsFolderOnceThenNeverMovesBehindTheUsersBack)
{
    make("a/b");
    for (int i = 0; i < 40; ++i)
        make(QString("s%1/inner").arg(i, 2, 10, QLatin1Char('0')));
    make("z");
    list.setPath(path("a/b"));
    waitUntilListed("a");
    EXPECT_EQ(current(), path("a/b"));
    EXPECT_EQ(list.path(), path("a/b"));
    EXPECT_EQ(picks.count(), 0);

    click("z");
    wheel(5);
    const int scrolled = list.verticalScrollBar()->value();
    ASSERT_EQ(picks.count(), 1);

    // Another program makes a folder in a shown folder, and another branch is read.
    QSignalSpy inserted(model(), &QAbstractItemModel::rowsInserted);
    ASSERT_TRUE(QDir().mkdir(path("made-elsewhere")));
    for (int tries = 0; tries < 20 && !model()->index(path("made-elsewhere")).isValid(); ++tries)
        inserted.wait(500);
    list.expand(index("s05"));
    waitUntilListed("s05");
    QApplication::processEvents();

    EXPECT_EQ(list.verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(current(), path("z"));
    EXPECT_EQ(list.path(), QDir::toNativeSeparators(path("z")));
    EXPECT_EQ(picks.count(), 1);
}

TEST_F(FolderTree, AFolderAboveLoadedLaterNeverScrollsBackToTheRememberedFolder)
{
    make("a/b");
    for (int i = 0; i < 40; ++i)
        make(QString("s%1").arg(i, 2, 10, QLatin1Char('0')));
    list.setPath(path("a/b"));
    waitUntilListed("a");
    ASSERT_TRUE(testing::waitUntil([this] { return !list.revealing(); }, std::chrono::seconds(30)));
    QApplication::processEvents();
    // Moved by no user event the tree watches: only the loads may not move it.
    list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum());
    const int scrolled = list.verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);

    // What the model reports when it reads a folder above the current one again.
    emit model()->directoryLoaded(path(""));
    emit model()->directoryLoaded(path("a"));
    QApplication::processEvents();

    EXPECT_EQ(list.verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(current(), path("a/b"));
    EXPECT_EQ(picks.count(), 0);
}

struct DeepCase {
    const char* name;
    const char* remembered;
};

class DeepRemembered : public FolderTree, public ::testing::WithParamInterface<DeepCase> {};

// A remembered folder deep under a folder with many siblings, sorted below
// them all, is shown as soon as its branch is read, its name from its start.
TEST_P(DeepRemembered, IsRevealedOnceItsBranchIsRead)
{
    for (int i = 0; i < 40; ++i)
        make(QString("folder%1/inner").arg(i, 2, 10, QLatin1Char('0')));
    const QString remembered = GetParam().remembered;
    make(remembered);
    list.setPath(path(remembered));
    waitUntilListed(QFileInfo(remembered).path());
    // The sort the model does after the last load.
    ASSERT_TRUE(testing::waitUntil([this] { return !list.revealing(); }, std::chrono::seconds(30)));

    EXPECT_EQ(current(), path(remembered));
    const QRect shown = list.visualRect(list.currentIndex());
    EXPECT_TRUE(list.viewport()->rect().contains(shown.topLeft())) << shown.top() << " " << shown.left();
    EXPECT_GE(shown.top(), 0);
    EXPECT_LE(shown.bottom(), list.viewport()->height());
    EXPECT_EQ(list.horizontalScrollBar()->value(), 0) << "names show from their start";
    EXPECT_EQ(picks.count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Folders, DeepRemembered, ::testing::Values(
    DeepCase{"BelowEverySibling", "zz photos/2019/Summer holiday"},
    DeepCase{"AmongTheSiblings", "folder20/inner"},
    DeepCase{"FirstOfAll", "aa/2019"}),
    testing::CaseName());

enum class Act { Click, DoubleClick, DoubleClickOnOpenFolder, ArrowDown, ArrowDownThenEnter };

struct PickCase {
    const char* name;
    Act act;
    bool expanded;  // "z" shows its subfolders afterwards
};

class FolderPick : public FolderTree, public ::testing::WithParamInterface<PickCase> {};

TEST_P(FolderPick, MakesTheFolderCurrentAndSaysSo)
{
    make("a/b");
    make("c");
    make("z/inner");
    list.setPath(path("c"));
    waitUntilListed("");
    // Where the drive's root lies above the folders (a drive letter), the
    // tree shows "c" once every folder on the way is read, and the model
    // sorts a folder's entries a moment after it lists them.
    ASSERT_TRUE(testing::waitUntil(
        [this] {
            return !list.revealing() && current() == path("c") && index("a").row() < index("c").row()
                && index("c").row() < index("z").row();
        },
        std::chrono::seconds(30)));

    switch (GetParam().act) {
    case Act::Click:
        click("z");
        break;
    case Act::DoubleClick:
        click("z", true);
        break;
    case Act::DoubleClickOnOpenFolder:
        list.expand(index("z"));
        click("z", true);
        break;
    case Act::ArrowDown:
        QTest::keyClick(&list, Qt::Key_Down);
        break;
    case Act::ArrowDownThenEnter:
        QTest::keyClick(&list, Qt::Key_Down);
        QTest::keyClick(&list, Qt::Key_Return);
        break;
    }

    EXPECT_EQ(list.path(), QDir::toNativeSeparators(path("z")));
    EXPECT_EQ(current(), path("z"));
    EXPECT_TRUE(list.selectionModel()->isSelected(index("z")));
    ASSERT_EQ(picks.count(), 1);
    EXPECT_EQ(picks.at(0).at(0).toString(), QDir::toNativeSeparators(path("z")));
    EXPECT_EQ(list.isExpanded(index("z")), GetParam().expanded);
}

INSTANTIATE_TEST_SUITE_P(Ways, FolderPick, ::testing::Values(
    PickCase{"Click", Act::Click, false},
    PickCase{"DoubleClickOpens", Act::DoubleClick, true},
    PickCase{"DoubleClickNeverCloses", Act::DoubleClickOnOpenFolder, true},
    PickCase{"ArrowKey", Act::ArrowDown, false},
    PickCase{"ArrowKeyThenEnterOpens", Act::ArrowDownThenEnter, true}),
    testing::CaseName());

TEST_F(FolderTree, LongNamesScrollSidewaysAndShowTheirWholePath)
{
    const QString deep = "Holiday pictures of the summer by the sea with the whole family " + QString(40, u'x');
    make("a/" + deep);
    list.setPath(path("a/" + deep));
    waitUntilListed("a");
    QApplication::processEvents();
    EXPECT_EQ(list.textElideMode(), Qt::ElideNone);
    EXPECT_GT(list.horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(model()->data(index("a/" + deep), Qt::ToolTipRole).toString(),
              QDir::toNativeSeparators(path("a/" + deep)));
    EXPECT_EQ(picks.count(), 0);
}

}  // namespace
}  // namespace brevora
