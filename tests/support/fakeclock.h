#pragma once

#include <QDateTime>

#include "image/rules.h"

namespace brevora::testing {

/// A clock that a test moves: by hand, or by a fixed step at every reading,
/// like a run that takes time.
class FakeClock : public Clock {
public:
    QDateTime now() const override
    {
        const QDateTime reading = m_now;
        m_now = m_now.addMSecs(static_cast<qint64>(step * 1000));
        return reading;
    }
    void advance(double seconds) { m_now = m_now.addMSecs(static_cast<qint64>(seconds * 1000)); }

    double step = 0;

private:
    mutable QDateTime m_now = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
};

}  // namespace brevora::testing
