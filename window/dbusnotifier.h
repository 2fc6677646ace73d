#pragma once

#include <QDBusConnection>

#include "runnotifier.h"

namespace brevora {

/// Tells a freedesktop session over D-Bus: the taskbar progress through the
/// com.canonical.Unity.LauncherEntry signal (read by KDE Plasma and the
/// docks of GNOME), the end of a long run through
/// org.freedesktop.Notifications. Nothing waits for an answer, and a bus
/// or service that is not there is simply not told.
class DbusNotifier final : public RunNotifier {
public:
    explicit DbusNotifier(const QDBusConnection& bus);

    void progress(double done) override;
    void finished(const RunEnd& end) override;
    void stopped() override;

    /// The desktop entry the progress belongs to.
    static constexpr const char* kDesktopEntry = "application://org.brevora.Brevora.desktop";

private:
    void showProgress(bool visible, double done);

    QDBusConnection m_bus;
    double m_shown = -1;
};

}  // namespace brevora
