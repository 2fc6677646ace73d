/*
 * Reports each volume question once: whichever comes first, the future's result or the one-second
 * timer, calls report, and m_pending lets only that first one through.
 */
#include "platform/volumequestion.h"

namespace brevora {

VolumeQuestion::VolumeQuestion(QObject* parent)
    : QObject(parent)
{
    m_patience.setSingleShot(true);
    m_patience.setInterval(kPatienceMilliseconds);
    connect(&m_patience, &QTimer::timeout, this, [this] { report({}); });
    connect(&m_watcher, &QFutureWatcherBase::finished, this, [this] {
        // A future that finished with no result is reported as a default answer, which is not
        // ready.
        report(m_watcher.future().resultCount() > 0 ? m_watcher.result() : platform::VolumeAnswer());
    });
}

void VolumeQuestion::ask(const QString& root)
{
    drop();
    m_root = root;
    m_pending = true;
    // Setting another future drops what the watcher still had to say of the
    // last one.
    m_watcher.setFuture(platform::askVolume(root));
    m_patience.start();
}

void VolumeQuestion::drop()
{
    m_pending = false;
    m_patience.stop();
}

void VolumeQuestion::report(const platform::VolumeAnswer& answer)
{
    if (!m_pending)
        return;
    drop();
    emit answered(m_root, answer);
}

}  // namespace brevora
