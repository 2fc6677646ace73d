#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>
#include <QSemaphore>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <memory>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "fixtures.h"
#include "foldermodel.h"
#include "folderlist.h"
#include "platform/foldernames.h"
#include "platform/platform.h"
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
    FolderModel* model() const { return list.folders(); }
    QModelIndex index(const QString& relative) const { return model()->index(path(relative)); }
    QString current() const { return model()->path(list.currentIndex()); }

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
    QSignalSpy loaded{model(), &FolderModel::folderRead};
    QStringList listed;
    QMetaObject::Connection m_record = QObject::connect(
        model(), &FolderModel::folderRead, [this](const QString& folder) { listed << QDir::cleanPath(folder); });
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

    // Folders above the current one are read again and come in above it.
    make("0 new");
    make("a/0 new");
    listed.clear();
    model()->read(path(""));
    model()->read(path("a"));
    waitUntilListed("");
    waitUntilListed("a");
    ASSERT_TRUE(index("0 new").isValid());
    QApplication::processEvents();

    EXPECT_EQ(list.verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(current(), path("a/b"));
    EXPECT_EQ(picks.count(), 0);
}

struct DeepCase {
    const char* name;
    const char* remembered;
    int siblings;  // more folders beside the remembered one, sorted before it
};

class DeepRemembered : public FolderTree, public ::testing::WithParamInterface<DeepCase> {};

// A remembered folder deep under a folder with many siblings, sorted below
// them all, is shown as soon as its branch is read, its name from its start.
TEST_P(DeepRemembered, IsRevealedOnceItsBranchIsRead)
{
    for (int i = 0; i < 40; ++i)
        make(QString("folder%1/inner").arg(i, 2, 10, QLatin1Char('0')));
    const QString remembered = GetParam().remembered;
    const QString level = QFileInfo(remembered).path();
    for (int i = 0; i < GetParam().siblings; ++i)
        make(level + QString("/a sibling %1").arg(i, 2, 10, QLatin1Char('0')));
    make(remembered);
    list.setPath(path(remembered));
    waitUntilListed(level);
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
    DeepCase{"BelowEverySibling", "zz photos/2019/Summer holiday", 0},
    DeepCase{"AmongTheSiblings", "folder20/inner", 0},
    DeepCase{"FirstOfAll", "aa/2019", 0},
    DeepCase{"BelowFifteenSiblingsOneLevelDown", "photos/zz last", 15}),
    testing::CaseName());

/// Holds back the listing of chosen folders until the test lets it go; from
/// then on each reading passes, also one the watcher asks for.
struct HeldListings {
    static constexpr int kEveryReading = 1 << 20;
    QHash<QString, std::shared_ptr<QSemaphore>> gates;

    void hold(const QString& folder) { gates.insert(folder, std::make_shared<QSemaphore>()); }
    void let(const QString& folder) { gates.value(folder)->release(kEveryReading); }
    FolderModel::Lister lister() const
    {
        return [gates = gates](const QString& folder) {
            if (const auto gate = gates.value(QDir::cleanPath(folder)))
                gate->acquire();
            return FolderModel::listSubfolders(folder);
        };
    }
    ~HeldListings()
    {
        for (const auto& gate : std::as_const(gates))
            gate->release(kEveryReading);
    }
};

// Each folder above the remembered one comes in on its own, the drive's
// first: the tree follows the folder through every one of them.
TEST_F(FolderTree, FollowsTheRememberedFolderThroughEachListingAsItComes)
{
    for (int i = 0; i < 40; ++i)
        make(QString("s%1").arg(i, 2, 10, QLatin1Char('0')));
    for (int i = 0; i < 30; ++i)
        make(QString("zz/a%1").arg(i, 2, 10, QLatin1Char('0')));
    make("zz/zz");
    HeldListings held;
    held.hold(path(""));
    held.hold(path("zz"));
    model()->setLister(held.lister());
    list.setPath(path("zz/zz"));
    const auto shownWhole = [this] {
        const QRect shown = list.visualRect(list.currentIndex());
        return shown.top() >= 0 && shown.bottom() <= list.viewport()->height();
    };

    held.let(path(""));
    waitUntilListed("");
    QApplication::processEvents();
    EXPECT_EQ(current(), path("zz/zz"));
    EXPECT_GT(list.verticalScrollBar()->value(), 0);
    EXPECT_TRUE(shownWhole());
    EXPECT_TRUE(list.revealing());

    held.let(path("zz"));
    waitUntilListed("zz");
    // A folder above that the watcher has read again since is followed too.
    ASSERT_TRUE(testing::waitUntil([this] { return !list.revealing(); }, std::chrono::seconds(30)));
    QApplication::processEvents();
    EXPECT_EQ(current(), path("zz/zz"));
    EXPECT_TRUE(shownWhole());
    EXPECT_EQ(picks.count(), 0);
}

// Set while the tree is hidden, as the window does before it first shows,
// the folder is in view once the tree is shown at its size.
TEST_F(FolderTree, FolderSetBeforeTheTreeShowsIsInViewOnceItShows)
{
    for (int i = 0; i < 40; ++i)
        make(QString("s%1").arg(i, 2, 10, QLatin1Char('0')));
    make("zz");
    list.hide();
    list.setPath(path("zz"));
    waitUntilListed("");
    QApplication::processEvents();
    EXPECT_TRUE(list.revealing());
    list.show();
    // Readings the watcher asked for may still be under way as it shows:
    // the folder is followed until they are in.
    ASSERT_TRUE(testing::waitUntil([this] { return !list.revealing(); }, std::chrono::seconds(30)));
    const QRect shown = list.visualRect(list.currentIndex());
    EXPECT_GE(shown.top(), 0);
    EXPECT_LE(shown.bottom(), list.viewport()->height());
}

// A remembered path that spells a name in another letter case is the
// folder already shown where the system does not tell cases apart
// (Windows), never a second row; elsewhere it names another folder.
TEST_F(FolderTree, APathInAnotherLetterCaseIsTheShownFolderOnlyWhereCaseDoesNotCount)
{
#ifdef _WIN32
    const bool caseCounts = false;
#else
    const bool caseCounts = true;
#endif
    EXPECT_EQ(platform::sameFolderName(QStringLiteral("Photos"), QStringLiteral("pHOTOS")), !caseCounts);
    EXPECT_FALSE(platform::sameFolderName(QStringLiteral("Photos"), QStringLiteral("Photo")));
    make("Photos/2019");
    list.setPath(path("Photos/2019"));
    waitUntilListed("Photos");
    const QModelIndex shown = index("Photos/2019");
    ASSERT_TRUE(shown.isValid());
    const QModelIndex top = model()->index(path(""));
    const int rows = model()->rowCount(top);
    const QModelIndex other = model()->index(path("pHOTOS/2019"));
    EXPECT_EQ(other == shown, !caseCounts);
    EXPECT_EQ(model()->rowCount(top), caseCounts ? rows + 1 : rows);
    EXPECT_EQ(model()->isRead(path("pHOTOS")), !caseCounts);
}

#ifndef _WIN32
// Names from old camera cards that are not valid text: shown as the reports
// show them, and picked by their own bytes.
TEST_F(FolderTree, NamesThatAreNoTextShowEscapedAndArePickedByTheirBytes)
{
    make("a");
    const QByteArray bytes = QFile::encodeName(path("")) + "/caf\xE9";
    ASSERT_EQ(::mkdir(bytes.constData(), 0755), 0);
    ASSERT_EQ(::mkdir((bytes + "/inner\xFF").constData(), 0755), 0);
    // QTemporaryDir cannot name them to remove them.
    const auto cleanUp = qScopeGuard([&] {
        ::rmdir((bytes + "/inner\xFF").constData());
        ::rmdir(bytes.constData());
    });
    const QString named = platform::decodeName(bytes);
    ASSERT_EQ(platform::encodeName(named), bytes);

    list.setPath(path("a"));
    waitUntilListed("");
    const QModelIndex shown = model()->index(named);
    ASSERT_TRUE(shown.isValid());
    EXPECT_EQ(shown.data(Qt::DisplayRole).toString(), QStringLiteral("caf\\xE9"));
    EXPECT_EQ(shown.data(Qt::ToolTipRole).toString(), platform::displayPath(QDir::toNativeSeparators(named)));

    click(QFileInfo(named).fileName());
    ASSERT_EQ(picks.count(), 1);
    EXPECT_EQ(platform::encodeName(picks.at(0).at(0).toString()), bytes);
    EXPECT_EQ(platform::encodeName(list.path()), bytes);

    // Remembered, a folder below one is found again.
    const QString inner = platform::decodeName(bytes + "/inner\xFF");
    list.setPath(inner);
    ASSERT_TRUE(testing::waitUntil([this] { return !list.revealing(); }, std::chrono::seconds(30)));
    EXPECT_EQ(platform::encodeName(current()), bytes + "/inner\xFF");
    EXPECT_EQ(list.currentIndex().data().toString(), QStringLiteral("inner\\xFF"));
}
#endif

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
