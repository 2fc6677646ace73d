#include "drivelist.h"

#include <QAbstractItemView>
#include <QScopedValueRollback>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

#include "platform.h"

namespace brevora {

DriveList::DriveList(QWidget* parent)
    : QComboBox(parent)
{
    // A wheel turned over the closed list on its way down the window must
    // not change the drive, nor take the focus.
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QComboBox::currentIndexChanged, this, &DriveList::selectionChanged);
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            emit driveChosen(itemData(index).toString());
    });
    // Mount changes send no event that Qt passes on; reading the mount table
    // every few seconds is cheap and always works. Each volume is asked on a
    // worker, since a share that stopped answering would hold the asker.
    m_poll.setInterval(kPollMilliseconds);
    connect(&m_poll, &QTimer::timeout, this, &DriveList::refresh);
    connect(&m_reading, &QFutureWatcherBase::finished, this, [this] {
        apply(platform::driveEntries(m_reading.result()));
        m_out = false;
        emit refreshed();
    });
    m_poll.start();
    // Home and the root at once; the volumes as soon as they have answered.
    apply(platform::driveEntries(QList<platform::Volume>()));
    refresh();
}

QString DriveList::drive() const
{
    return currentData().toString();
}

void DriveList::setDrive(const QString& drive)
{
    const QScopedValueRollback quiet(m_programChange, true);
    int index = findData(drive);
    if (index < 0) {
        addItem(platform::driveText(drive), drive);
        index = count() - 1;
        setItemData(index, drive, Qt::ToolTipRole);
        fitPopup();
    }
    setCurrentIndex(index);
    m_previous = drive;
}

void DriveList::refresh()
{
    if (m_out)
        return;
    m_out = true;
    m_reading.setFuture(QtConcurrent::run(&platform::mountedVolumes));
}

void DriveList::apply(QList<platform::DriveEntry> entries)
{
    // Never pull the entries from under an open list.
    if (view()->isVisible())
        return;
    const QString selected = drive();
    const bool gone = !selected.isEmpty()
        && std::none_of(entries.begin(), entries.end(), [&](const auto& e) { return e.drive == selected; });
    // The selected drive stays until the user leaves it, so the list and
    // the folder tree beside it agree.
    if (gone)
        entries.append({selected, itemText(currentIndex())});

    bool same = entries.size() == count();
    for (int i = 0; same && i < count(); ++i)
        same = itemData(i).toString() == entries[i].drive && itemText(i) == entries[i].text;
    if (same)
        return;

    const QScopedValueRollback quiet(m_programChange, true);
    clear();
    for (const platform::DriveEntry& entry : entries) {
        addItem(entry.text, entry.drive);
        setItemData(count() - 1, entry.drive, Qt::ToolTipRole);
    }
    const int index = findData(selected);
    setCurrentIndex(index >= 0 ? index : 0);
    if (selected.isEmpty())
        m_previous = drive();
    fitPopup();
}

void DriveList::wheelEvent(QWheelEvent* event)
{
    if (!hasFocus()) {
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}

void DriveList::selectionChanged(int index)
{
    if (m_programChange || index < 0)
        return;
    const QString picked = itemData(index).toString();
    if (picked == m_previous)
        return;
    m_previous = picked;
    emit drivePicked(picked);
}

void DriveList::fitPopup()
{
    // The closed list is narrow; the open one shows every name and path whole.
    view()->setMinimumWidth(view()->sizeHintForColumn(0) + 2 * view()->frameWidth()
                            + style()->pixelMetric(QStyle::PM_ScrollBarExtent));
}

}  // namespace brevora
