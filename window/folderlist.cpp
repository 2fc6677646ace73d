#include "folderlist.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

#include "foldermodel.h"
#include "platform/platform.h"

namespace brevora {

FolderList::FolderList(QWidget* parent)
    : QTreeView(parent)
    , m_model(new FolderModel(this))
{
    setModel(m_model);
    header()->hide();
    // Deep folders scroll sideways instead of losing their names to "…".
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    setTextElideMode(Qt::ElideNone);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // A double-click opens the folder as Windows does; it never closes it.
    setExpandsOnDoubleClick(false);
    connect(this, &QTreeView::doubleClicked, this, &FolderList::open);
    connect(this, &QTreeView::activated, this, &FolderList::open);
    connect(m_model, &FolderModel::folderRead, this, &FolderList::folderRead);
    for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()})
        connect(bar, &QScrollBar::sliderPressed, this, [this] { m_revealPending = false; });

    // The current folder stays marked when the focus is elsewhere.
    QPalette p = palette();
    for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        p.setColor(QPalette::Inactive, role, p.color(QPalette::Active, role));
    setPalette(p);
}

void FolderList::setPath(const QString& path)
{
    m_path = path;
    m_model->setRoot(QDir::cleanPath(QDir::fromNativeSeparators(platform::driveRoot(platform::driveOf(path)))));
    m_revealPending = true;
    if (m_model->canFetchMore({}))
        m_model->fetchMore({});
    showCurrent();
    followUntilRead();
}

void FolderList::refresh()
{
    // New folders show once the folders shown are read again; the current
    // one is followed until they are in.
    m_model->readAgain();
    setPath(m_path);
}

void FolderList::folderRead(const QString& folder)
{
    // A folder's listing comes in sorted around the current folder, and may
    // push it down: follow it while the folders above it are read, until
    // the user takes over.
    const QString current = QDir::cleanPath(QDir::fromNativeSeparators(m_path));
    if (!m_revealPending || !platform::isInside(current, folder))
        return;
    showCurrent();
    followUntilRead();
}

void FolderList::followUntilRead()
{
    if (!m_revealPending || !isVisible())
        return;
    QString folder = QDir::cleanPath(QDir::fromNativeSeparators(m_path));
    const QString root = m_model->root();
    while (folder != root && platform::isInside(folder, root)) {
        folder = QFileInfo(folder).path();
        if (!m_model->isRead(folder))
            return;
    }
    m_revealPending = false;
}

void FolderList::showEvent(QShowEvent* event)
{
    QTreeView::showEvent(event);
    // Scrolled to before the tree had its size, the folder may lie outside
    // the room it has now.
    if (m_revealPending)
        showCurrent();
    followUntilRead();
}

void FolderList::showCurrent()
{
    const QModelIndex index = m_model->index(m_path);
    if (!index.isValid()) {
        clearSelection();
        return;
    }
    // The folders above it are read whether or not the view has laid
    // itself out yet.
    for (QModelIndex parent = index.parent();; parent = parent.parent()) {
        if (m_model->canFetchMore(parent))
            m_model->fetchMore(parent);
        if (!parent.isValid())
            break;
        expand(parent);
    }
    const QScopedValueRollback programChange(m_programChange, true);
    setCurrentIndex(index);
    expand(index);
    scrollTo(index, QAbstractItemView::PositionAtCenter);
    showNamesFromTheirStart(index);
}

void FolderList::showNamesFromTheirStart(const QModelIndex& index)
{
    // Centring the one wide column would cut every name on its left: the
    // tree stays at its left edge unless the current name would not show
    // whole there, and then starts at that folder's branch.
    QScrollBar* bar = horizontalScrollBar();
    const int start = visualRect(index).left() + bar->value();
    const int end = start + sizeHintForIndex(index).width();
    bar->setValue(end <= viewport()->width() ? 0 : std::max(0, start - indentation()));
}

void FolderList::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTreeView::currentChanged(current, previous);
    if (m_programChange || !m_userInput || !current.isValid())
        return;
    m_revealPending = false;
    m_path = folderPath(current);
    emit folderPicked(m_path);
}

void FolderList::mousePressEvent(QMouseEvent* event)
{
    m_revealPending = false;
    const QScopedValueRollback user(m_userInput, true);
    QTreeView::mousePressEvent(event);
}

void FolderList::keyPressEvent(QKeyEvent* event)
{
    m_revealPending = false;
    const QScopedValueRollback user(m_userInput, true);
    QTreeView::keyPressEvent(event);
}

void FolderList::wheelEvent(QWheelEvent* event)
{
    m_revealPending = false;
    QTreeView::wheelEvent(event);
}

void FolderList::open(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    if (folderPath(index) != m_path) {
        m_path = folderPath(index);
        emit folderPicked(m_path);
    }
    expand(index);
}

QString FolderList::folderPath(const QModelIndex& index) const
{
    return QDir::toNativeSeparators(m_model->path(index));
}

}  // namespace brevora
