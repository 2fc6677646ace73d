#pragma once

#include <QComboBox>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QTimer>

#include "platform/volumequestion.h"
#include "platform/volumes.h"

class QFontMetrics;
class QWheelEvent;

namespace brevora {

/// A drive list: offers the machine's drives by the names people know them
/// by, keeps itself current as volumes come and go, shows which drives are
/// not ready, and tells when the user picks another drive. Each entry keeps
/// its drive as item data.
class DriveList : public QComboBox {
    Q_OBJECT
public:
    explicit DriveList(QWidget* parent = nullptr);

    /// The selected drive, as the platform layer names it.
    QString drive() const;
    /// Selects a drive from the program, adding it when it is not offered;
    /// never reported as a pick. Asks no volume.
    void setDrive(const QString& drive);
    /// Reads the mount table again, which asks no volume, then asks every
    /// drive whether it is ready, each on a thread of its own; `refreshed`
    /// follows once each has answered or had its second. A drive that has
    /// not answered by then is shown as not ready and asked again at the
    /// next refresh: the window never waits for it.
    void refresh();
    /// Whether answers are still to come.
    bool reading() const;
    /// What the closed list shows of the selected entry: all of it, or, where
    /// the room is too short, fittedDriveText(). The whole text is the
    /// tooltip and the accessible name.
    QString shownText() const;

    /// How often the mounted drives are read again.
    static constexpr int kPollMilliseconds = 3000;

signals:
    /// The user picked a drive other than the selected one.
    void drivePicked(const QString& drive);
    /// The user chose a drive from the list, the selected one too.
    void driveChosen(const QString& drive);
    /// Every drive asked has answered or had its second.
    void refreshed();

protected:
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void selectionChanged(int index);
    void fitPopup();
    void describeSelected();
    void answered(const QString& drive, const platform::VolumeAnswer& answer);
    void showEntries();
    QString text(platform::DriveEntry entry) const;

    QTimer m_poll;
    /// The drives of the mount table as last read.
    QList<platform::DriveEntry> m_entries;
    /// One question per drive; a drive is asked again only once its last
    /// question has reported.
    QHash<QString, VolumeQuestion*> m_questions;
    QSet<QString> m_notReady;
    /// Labels the volumes gave when asked.
    QHash<QString, QString> m_labels;
    /// Drives the program selected that the mount table did not offer.
    QHash<QString, platform::DriveEntry> m_added;
    QString m_previous;
    bool m_programChange = false;
};

/// The words for a kind of drive; empty when the kind is unknown.
QString mediaText(platform::Media media);

/// The words a drive list shows for an entry, saying when it is not ready:
/// a drive letter with its label and kind, "E: CARD (removable disk)".
QString driveText(const platform::DriveEntry& entry, bool ready = true);

/// driveText() fitted into a width: whole where it fits; else the name and
/// whether the drive is ready stay whole, with as much of the start of the
/// mount point (of a letter's label) as fits and "…" for the rest; where even
/// that is too wide, the start of the whole text.
QString fittedDriveText(const platform::DriveEntry& entry, bool ready, const QFontMetrics& metrics, int width);

}  // namespace brevora
