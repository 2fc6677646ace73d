/*
 * Reports a run to the desktop over the session D-Bus: progress as the launcher entry's Update
 * signal, the end of a long run as a notification. progress() clamps the value and remembers the
 * last one sent in m_shown, where -1 means nothing is shown. stopped() hides the bar and resets
 * that memory. finished() calls stopped() first, then notifies only for runs longer than
 * kNotifyAfterSeconds. Nothing is sent while the bus is not connected.
 */
#include "dbusnotifier.h"

#include <QDBusMessage>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace brevora {

namespace {

const QString kLauncherPath = QStringLiteral("/org/brevora/Brevora");
const QString kLauncherInterface = QStringLiteral("com.canonical.Unity.LauncherEntry");
const QString kNotifications = QStringLiteral("org.freedesktop.Notifications");
const QString kNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
// The entry moves in steps of a percent: finer steps only load the bus.
constexpr double kProgressStep = 0.01;

}  // namespace

std::unique_ptr<RunNotifier> makeRunNotifier()
{
    return std::make_unique<DbusNotifier>(QDBusConnection::sessionBus());
}

DbusNotifier::DbusNotifier(const QDBusConnection& bus)
    : m_bus(bus)
{
}

void DbusNotifier::showProgress(bool visible, double done)
{
    if (!m_bus.isConnected())
        return;
    QDBusMessage update = QDBusMessage::createSignal(kLauncherPath, kLauncherInterface, QStringLiteral("Update"));
    const QVariantMap properties{{QStringLiteral("progress"), done},
                                 {QStringLiteral("progress-visible"), visible}};
    update << QString::fromLatin1(kDesktopEntry) << properties;
    m_bus.send(update);
}

void DbusNotifier::progress(double done)
{
    done = std::clamp(done, 0.0, 1.0);
    // Changes under one percent are skipped, but a full bar is always sent: shown 0.995, then 1.0,
    // differs by only 0.005 yet still goes out.
    if (m_shown >= 0 && std::abs(done - m_shown) < kProgressStep && done < 1)
        return;
    m_shown = done;
    showProgress(true, done);
}

void DbusNotifier::stopped()
{
    // With -1, the next progress() sends its value even when that value is close to the last one
    // shown.
    m_shown = -1;
    showProgress(false, 0);
}

void DbusNotifier::finished(const RunEnd& end)
{
    stopped();
    if (end.seconds <= kNotifyAfterSeconds || !m_bus.isConnected())
        return;
    QDBusMessage notify = QDBusMessage::createMethodCall(kNotifications, kNotificationsPath, kNotifications,
                                                         QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("org.brevora.Brevora")}};
    // Notify's arguments in order are: app name, id 0 for a new notification, icon, summary, body,
    // no actions, hints, and timeout -1 for the server's default.
    notify << QStringLiteral("Brevora") << 0u << QStringLiteral("org.brevora.Brevora") << runEndTitle()
           << runEndText(end) << QStringList() << hints << -1;
    // No service, no answer: the call is sent and its reply never awaited.
    notify.setAutoStartService(false);
    m_bus.send(notify);
}

}  // namespace brevora
