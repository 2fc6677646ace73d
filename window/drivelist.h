#pragma once

#include <QComboBox>
#include <QFutureWatcher>
#include <QList>
#include <QString>
#include <QTimer>

#include "volumes.h"

class QWheelEvent;

namespace brevora {

/// A drive list: offers the machine's drives by the names people know them
/// by, keeps itself current as volumes come and go, and tells when the user
/// picks another drive. Each entry keeps its drive as item data.
class DriveList : public QComboBox {
    Q_OBJECT
public:
    explicit DriveList(QWidget* parent = nullptr);

    /// The selected drive, as the platform layer names it.
    QString drive() const;
    /// Selects a drive from the program, adding it when it is not offered;
    /// never reported as a pick.
    void setDrive(const QString& drive);
    /// Reads the mounted drives again on a worker and keeps the selected
    /// one; `refreshed` follows. A read still out from the last time is a
    /// volume that does not answer: it is asked again at the next tick, and
    /// the window never waits for it.
    void refresh();
    /// Whether a read of the mounted drives is out.
    bool reading() const { return m_out; }

    /// How often the mounted drives are read again.
    static constexpr int kPollMilliseconds = 3000;

signals:
    /// The user picked a drive other than the selected one.
    void drivePicked(const QString& drive);
    /// The user chose a drive from the list, the selected one too.
    void driveChosen(const QString& drive);
    /// The entries were brought up to date with the mounted drives.
    void refreshed();

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    void selectionChanged(int index);
    void fitPopup();
    void apply(QList<platform::DriveEntry> entries);

    QTimer m_poll;
    QFutureWatcher<QList<platform::Volume>> m_reading;
    /// A read is out, or its answer not yet shown.
    bool m_out = false;
    QString m_previous;
    bool m_programChange = false;
};

}  // namespace brevora
