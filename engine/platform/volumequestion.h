#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

#include "platform/volumes.h"

namespace brevora {

/// Asks one volume whether it is ready and reports within a second whatever
/// the volume does: the question goes out on a thread of its own, and a
/// volume that has not answered by then is reported as not ready, to be
/// asked again another time. Nothing here waits.
class VolumeQuestion : public QObject {
    Q_OBJECT
public:
    /// How long a volume has to answer.
    static constexpr int kPatienceMilliseconds = 1000;

    explicit VolumeQuestion(QObject* parent = nullptr);

    /// Asks the volume at `root`; `answered` follows on this object's
    /// thread. A report still to come from an earlier question is dropped.
    void ask(const QString& root);
    /// Drops the report still to come.
    void drop();
    /// Whether a report is still to come.
    bool pending() const { return m_pending; }

signals:
    /// The volume's answer, or not ready when it gave none in time.
    void answered(const QString& root, const brevora::platform::VolumeAnswer& answer);

private:
    void report(const platform::VolumeAnswer& answer);

    QFutureWatcher<platform::VolumeAnswer> m_watcher;
    QTimer m_patience;
    QString m_root;
    bool m_pending = false;
};

}  // namespace brevora
