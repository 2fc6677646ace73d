#pragma once

#include <QComboBox>
#include <QString>
#include <QTimer>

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
    /// Reads the mounted drives again and keeps the selected one.
    void refresh();

    /// How often the mounted drives are read again.
    static constexpr int kPollMilliseconds = 3000;

signals:
    /// The user picked a drive other than the selected one.
    void drivePicked(const QString& drive);

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    void selectionChanged(int index);
    void fitPopup();

    QTimer m_poll;
    QString m_previous;
    bool m_programChange = false;
};

}  // namespace brevora
