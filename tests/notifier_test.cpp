/*
 * Tests DbusNotifier against a private session bus. Each test starts its own bus daemon and opens
 * two connections to it: "program" is handed to the notifier, and "desktop" carries FakeDesktop,
 * which records notification calls and taskbar-entry signals. A test makes notifier calls, waits
 * until the fake has recorded what it expects, then compares the recording. The tests cover three
 * things: progress updates that end with the bar hidden, which finished runs raise a notification
 * and with what text, and connections that must send nothing at all.
 */
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "dbusnotifier.h"
#include "fixtures.h"
#include "wait.h"

namespace brevora {
namespace {

using namespace std::chrono_literals;

/// What a desktop's notification service would show.
struct Shown {
    QString app;
    QString summary;
    QString body;
};

/// Stands in for the desktop: a notification service, and an ear for the
/// taskbar entry's updates.
class FakeDesktop : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // Calls in order of arrival; Notify answers with this vector's new size, so the first
    // notification gets id 1.
    std::vector<Shown> notifications;
    std::vector<std::pair<double, bool>> updates;  // progress, visible
    QString entry;

public slots:
    // Only the application name, summary and body are kept; every other argument of the
    // notification call is accepted and dropped.
    uint Notify(const QString& app, uint, const QString&, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap&, int)
    {
        notifications.push_back({app, summary, body});
        return static_cast<uint>(notifications.size());
    }
    // Keys missing from the map read as 0.0 and false through QVariant's default conversions.
    void Update(const QString& desktopEntry, const QVariantMap& properties)
    {
        entry = desktopEntry;
        updates.emplace_back(properties.value(QStringLiteral("progress")).toDouble(),
                             properties.value(QStringLiteral("progress-visible")).toBool());
    }
};

/// A session bus of the test's own, so the user's desktop hears nothing.
class PrivateBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With --print-address=1 the daemon writes its bus address to standard output, so the
        // first line read is that address.
        m_daemon.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
        ASSERT_TRUE(m_daemon.waitForStarted()) << "dbus-daemon is not installed";
        ASSERT_TRUE(testing::waitUntil([this] { return m_daemon.canReadLine(); }, 30s));
        const QString address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        // Both connections are named so that TearDown can close them by the same names.
        program = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, QStringLiteral("program")));
        desktop = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, QStringLiteral("desktop")));
        ASSERT_TRUE(program->isConnected());
        ASSERT_TRUE(desktop->isConnected());
        // The empty service and path match the signal from any sender and any object; only the
        // interface and member filter it.
        ASSERT_TRUE(desktop->connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                     QStringLiteral("Update"), &fake, SLOT(Update(QString, QVariantMap))));
    }

    // Only the tests that call this own the notification name; elsewhere it stays unowned on the
    // bus.
    void offerNotifications()
    {
        // ExportAllSlots publishes Notify under the interface given by Q_CLASSINFO.
        ASSERT_TRUE(desktop->registerObject(QStringLiteral("/org/freedesktop/Notifications"), &fake,
                                            QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(desktop->registerService(QStringLiteral("org.freedesktop.Notifications")));
    }

    void TearDown() override
    {
        // The connection objects are dropped first, then the named connections closed, and only
        // then is the daemon stopped.
        program.reset();
        desktop.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("program"));
        QDBusConnection::disconnectFromBus(QStringLiteral("desktop"));
        m_daemon.terminate();
        m_daemon.waitForFinished();
    }

    QProcess m_daemon;
    FakeDesktop fake;
    std::unique_ptr<QDBusConnection> program;
    std::unique_ptr<QDBusConnection> desktop;
};

TEST_F(PrivateBus, TheTaskbarEntryShowsTheRunsProgressThenLetsItGo)
{
    DbusNotifier notifier(*program);
    notifier.progress(0.25);
    notifier.progress(0.251);  // less than a step: not sent
    notifier.progress(0.5);
    notifier.finished({3, 0, QStringLiteral("/home/ann/Small"), 5});
    // Three updates are expected: two from progress and one from finished.
    ASSERT_TRUE(testing::waitUntil([this] { return fake.updates.size() >= 3; }, 30s));
    EXPECT_EQ(fake.entry, "application://org.brevora.Brevora.desktop");
    // finished ends with progress 0 and the bar hidden.
    const std::vector<std::pair<double, bool>> expected{{0.25, true}, {0.5, true}, {0.0, false}};
    EXPECT_EQ(fake.updates, expected);
}

struct RunCase {
    const char* name;
    RunEnd end;
    const char* body;  // of the one notification shown; empty for none
};

class RunEndNotice : public PrivateBus, public ::testing::WithParamInterface<RunCase> {};

TEST_P(RunEndNotice, OnlyARunLongerThanAMinuteIsAnnounced)
{
    offerNotifications();
    DbusNotifier notifier(*program);
    notifier.finished(GetParam().end);
    // A run that is announced in any case follows: the service hears the
    // calls in order, so whatever came first has arrived by then.
    notifier.finished({7, 0, QStringLiteral("/last"), 3600});
    ASSERT_TRUE(testing::waitUntil([this] { return !fake.notifications.empty()
                                                   && fake.notifications.back().body.endsWith("/last"); }, 30s));
    // An empty expected body means the run must not be announced; only the "/last" notification
    // then arrives, so the count is 1 rather than 2.
    const bool announced = *GetParam().body != '\0';
    ASSERT_EQ(fake.notifications.size(), announced ? 2u : 1u);
    if (announced) {
        EXPECT_EQ(fake.notifications.front().body, GetParam().body);
        EXPECT_EQ(fake.notifications.front().app, "Brevora");
        EXPECT_EQ(fake.notifications.front().summary, "Reduced copies made");
    }
}

// Taken from the expected texts, each run end gives copies written, images failed, the target
// folder and a duration. 60 is not announced while 60.5 is, so the bound is strictly more than 60.
// A count of one is singular. The failure line appears only when failures are above zero, and "0
// copies" is still reported.
INSTANTIATE_TEST_SUITE_P(Runs, RunEndNotice, ::testing::Values(
    RunCase{"OneMinute", {12, 0, "/home/ann/Small", 60}, ""},
    RunCase{"JustOverAMinute", {12, 0, "/home/ann/Small", 60.5}, "12 copies written to /home/ann/Small"},
    RunCase{"OneCopy", {1, 0, "/t", 61}, "1 copy written to /t"},
    RunCase{"OneFailure", {4, 1, "/t", 61}, "4 copies written to /t\n1 image could not be resized."},
    RunCase{"Failures", {0, 3, "/t", 61}, "0 copies written to /t\n3 images could not be resized."}),
    testing::CaseName());

TEST_F(PrivateBus, NoServiceNoBusNothingSaidAndNothingWaitedFor)
{
    DbusNotifier onBus(*program);
    onBus.finished({2, 0, QStringLiteral("/t"), 120});
    // offerNotifications was not called, so nobody owns the notification name and onBus's finished
    // has nowhere to go.
    EXPECT_FALSE(program->interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications")));

    // A connection under a name that was never connected to a bus.
    DbusNotifier nowhere(QDBusConnection(QStringLiteral("never-connected")));
    nowhere.progress(0.5);
    nowhere.finished({2, 0, QStringLiteral("/t"), 120});
    nowhere.stopped();
    // Only the taskbar signal of the first went out.
    ASSERT_TRUE(testing::waitUntil([this] { return !fake.updates.empty(); }, 30s));
    // The single update is onBus's finished; none of the calls on nowhere produced one.
    EXPECT_EQ(fake.updates.size(), 1u);
    EXPECT_TRUE(fake.notifications.empty());
}

}  // namespace
}  // namespace brevora

#include "notifier_test.moc"
