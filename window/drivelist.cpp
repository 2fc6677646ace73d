#include "drivelist.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QScopedValueRollback>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QWheelEvent>

#include <algorithm>
#include <utility>

#include "platform/platform.h"

namespace brevora {

namespace {

constexpr int kLabelMargin = 4;

}  // namespace

QString mediaText(platform::Media media)
{
    switch (media) {
    case platform::Media::Fixed: return QCoreApplication::translate("brevora::DriveList", "local disk");
    case platform::Media::Removable: return QCoreApplication::translate("brevora::DriveList", "removable disk");
    case platform::Media::Network: return QCoreApplication::translate("brevora::DriveList", "network drive");
    case platform::Media::Optical: return QCoreApplication::translate("brevora::DriveList", "CD/DVD drive");
    case platform::Media::RamDisk: return QCoreApplication::translate("brevora::DriveList", "RAM disk");
    case platform::Media::Unknown: break;
    }
    return {};
}

namespace {

/// The words for an entry, with its mount point and label as given: whole,
/// or cut short to fit a room.
QString wordedDrive(const platform::DriveEntry& entry, bool ready, const QString& shownDrive, const QString& shownLabel)
{
    QString text = shownDrive;
    switch (entry.kind) {
    case platform::DriveEntry::Kind::Home:
        text = QCoreApplication::translate("brevora::DriveList", "~ Home (%1)").arg(shownDrive);
        break;
    case platform::DriveEntry::Kind::Volume: {
        // Its label, or the last part of its mount point, then its path, so
        // that two sticks can be told apart.
        const QString name = entry.label.isEmpty() ? QFileInfo(entry.drive).fileName() : entry.label;
        if (!name.isEmpty() && name != entry.drive)
            text = QStringLiteral("%1 (%2)").arg(name, shownDrive);
        break;
    }
    case platform::DriveEntry::Kind::Letter: {
        // The letter first, as the closed list keeps the start of its text.
        if (!shownLabel.isEmpty())
            text += u' ' + shownLabel;
        const QString kind = mediaText(entry.media);
        if (!kind.isEmpty())
            text += QStringLiteral(" (%1)").arg(kind);
        break;
    }
    case platform::DriveEntry::Kind::Root:
        break;
    }
    return ready ? text : QCoreApplication::translate("brevora::DriveList", "%1 - not ready").arg(text);
}

}  // namespace

QString driveText(const platform::DriveEntry& entry, bool ready)
{
    return wordedDrive(entry, ready, entry.drive, entry.label);
}

QString fittedDriveText(const platform::DriveEntry& entry, bool ready, const QFontMetrics& metrics, int width)
{
    const QString whole = driveText(entry, ready);
    if (metrics.horizontalAdvance(whole) <= width)
        return whole;
    // What tells drives apart comes first: the name, whether it is ready,
    // then the start of its mount point (or a letter's label); the rest of
    // that gives way.
    const bool letter = entry.kind == platform::DriveEntry::Kind::Letter;
    const QString part = letter ? entry.label : entry.drive;
    if (entry.kind != platform::DriveEntry::Kind::Root) {
        for (qsizetype kept = part.size() - 1; kept >= 1; --kept) {
            const QString cut = part.left(kept) + QChar(0x2026);
            const QString shown = letter ? wordedDrive(entry, ready, entry.drive, cut) : wordedDrive(entry, ready, cut, entry.label);
            if (metrics.horizontalAdvance(shown) <= width)
                return shown;
        }
    }
    return metrics.elidedText(whole, Qt::ElideRight, width);
}

DriveList::DriveList(QWidget* parent)
    : QComboBox(parent)
{
    // A wheel turned over the closed list on its way down the window must
    // not change the drive, nor take the focus.
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QComboBox::currentIndexChanged, this, &DriveList::selectionChanged);
    connect(this, &QComboBox::currentTextChanged, this, &DriveList::describeSelected);
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            emit driveChosen(itemData(index).toString());
    });
    // Mount changes send no event that Qt passes on; reading the mount table
    // every few seconds is cheap and always works.
    m_poll.setInterval(kPollMilliseconds);
    connect(&m_poll, &QTimer::timeout, this, &DriveList::refresh);
    m_poll.start();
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
        const platform::DriveEntry entry = platform::driveEntry(drive);
        m_added.insert(drive, entry);
        addItem(text(entry), drive);
        index = count() - 1;
        setItemData(index, drive, Qt::ToolTipRole);
        fitPopup();
    }
    setCurrentIndex(index);
    m_previous = drive;
}

void DriveList::refresh()
{
    m_entries = platform::driveEntries();
    showEntries();
    QHash<QString, VolumeQuestion*> questions;
    for (const platform::DriveEntry& entry : std::as_const(m_entries)) {
        VolumeQuestion* question = m_questions.take(entry.drive);
        if (!question) {
            question = new VolumeQuestion(this);
            connect(question, &VolumeQuestion::answered, this,
                    [this, drive = entry.drive](const QString&, const platform::VolumeAnswer& answer) {
                        answered(drive, answer);
                    });
        }
        if (!question->pending())
            question->ask(platform::driveRoot(entry.drive));
        questions.insert(entry.drive, question);
    }
    // Drives that went away are asked nothing more.
    qDeleteAll(m_questions);
    m_questions = std::move(questions);
}

bool DriveList::reading() const
{
    return std::any_of(m_questions.begin(), m_questions.end(), [](const VolumeQuestion* q) { return q->pending(); });
}

void DriveList::answered(const QString& drive, const platform::VolumeAnswer& answer)
{
    if (answer.ready)
        m_notReady.remove(drive);
    else
        m_notReady.insert(drive);
    if (!answer.label.isEmpty())
        m_labels.insert(drive, answer.label);
    showEntries();
    if (!reading())
        emit refreshed();
}

QString DriveList::text(platform::DriveEntry entry) const
{
    const QString label = m_labels.value(entry.drive);
    if (!label.isEmpty())
        entry.label = label;
    return driveText(entry, !m_notReady.contains(entry.drive));
}

void DriveList::showEntries()
{
    // Never pull the entries from under an open list.
    if (view()->isVisible())
        return;
    QList<std::pair<QString, QString>> entries;
    for (const platform::DriveEntry& entry : std::as_const(m_entries))
        entries.append({entry.drive, text(entry)});
    const QString selected = drive();
    const bool gone = !selected.isEmpty()
        && std::none_of(entries.begin(), entries.end(), [&](const auto& e) { return e.first == selected; });
    // The selected drive stays until the user leaves it, so the list and
    // the folder tree beside it agree.
    if (gone)
        entries.append({selected, itemText(currentIndex())});

    bool same = entries.size() == count();
    for (int i = 0; same && i < count(); ++i)
        same = itemData(i).toString() == entries[i].first && itemText(i) == entries[i].second;
    if (same)
        return;

    const QScopedValueRollback quiet(m_programChange, true);
    clear();
    for (const auto& [entryDrive, entryText] : entries) {
        addItem(entryText, entryDrive);
        setItemData(count() - 1, entryDrive, Qt::ToolTipRole);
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

void DriveList::describeSelected()
{
    setToolTip(currentText());
    setAccessibleName(currentText());
}

QString DriveList::shownText() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    if (!option.currentIcon.isNull())
        field.setLeft(field.left() + option.iconSize.width() + kLabelMargin);
    const QString selected = drive();
    const auto known = std::find_if(m_entries.begin(), m_entries.end(),
                                    [&](const platform::DriveEntry& e) { return e.drive == selected; });
    platform::DriveEntry entry = known != m_entries.end() ? *known : m_added.value(selected);
    if (!m_labels.value(selected).isEmpty())
        entry.label = m_labels.value(selected);
    // Styles keep a pixel or two of the field free around the text.
    if (entry.drive.isEmpty())
        return fontMetrics().elidedText(currentText(), Qt::ElideRight, field.width() - kLabelMargin);
    return fittedDriveText(entry, !m_notReady.contains(selected), fontMetrics(), field.width() - kLabelMargin);
}

void DriveList::paintEvent(QPaintEvent*)
{
    // As QComboBox paints itself, with the text elided in the middle instead
    // of cut at its end.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    option.currentText = shownText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void DriveList::fitPopup()
{
    // The closed list is narrow; the open one shows every name and path whole.
    view()->setMinimumWidth(view()->sizeHintForColumn(0) + 2 * view()->frameWidth()
                            + style()->pixelMetric(QStyle::PM_ScrollBarExtent));
}

}  // namespace brevora
