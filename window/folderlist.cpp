#include "folderlist.h"

#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

#include "platform/platform.h"

namespace brevora {

namespace {

/// The folders of a drive, each with its whole path as its tooltip.
class FolderModel : public QFileSystemModel {
public:
    using QFileSystemModel::QFileSystemModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::ToolTipRole && index.isValid())
            return QDir::toNativeSeparators(filePath(index));
        return QFileSystemModel::data(index, role);
    }
};

}  // namespace

FolderList::FolderList(QWidget* parent)
    : QTreeView(parent)
    , m_model(new FolderModel(this))
{
    m_model->setFilter(QDir::Dirs | QDir::Drives | QDir::NoDotAndDotDot);
    m_model->setReadOnly(true);
    setModel(m_model);
    for (int column = 1; column < m_model->columnCount(); ++column)
        hideColumn(column);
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
    connect(m_model, &QFileSystemModel::directoryLoaded, this, &FolderList::folderLoaded);
    // The model sorts a folder's rows on a zero timer started as they come
    // in, after it has said the folder is read: the current folder may move
    // then, and is followed.
    connect(m_model, &QAbstractItemModel::layoutChanged, this, [this] {
        if (m_revealPending)
            showCurrent();
    });
    // Once the last folder above the current one is read, a zero timer
    // started then fires after that sort: the last move is followed, then
    // the tree is the user's.
    m_settle.setSingleShot(true);
    m_settle.setInterval(0);
    connect(&m_settle, &QTimer::timeout, this, [this] {
        if (!m_revealPending)
            return;
        showCurrent();
        m_revealPending = false;
    });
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
    const QString drive = platform::driveRoot(platform::driveOf(path));
    const bool newRoot = QDir::cleanPath(m_model->rootPath()) != QDir::cleanPath(QDir::fromNativeSeparators(drive));
    setRootIndex(m_model->setRootPath(drive));
    // Every folder from the drive down to the current one's parent that is
    // still to be read may push the current one down when it is: the tree
    // follows until the last of them is read.
    m_unread.clear();
    const QString root = QDir::cleanPath(m_model->filePath(rootIndex()));
    if (newRoot)
        m_unread.insert(root);
    QString folder = QDir::cleanPath(QDir::fromNativeSeparators(path));
    while (folder != root && platform::isInside(folder, root)) {
        folder = QFileInfo(folder).path();
        const QModelIndex index = m_model->index(folder);
        if (index.isValid() && m_model->canFetchMore(index))
            m_unread.insert(folder);
    }
    m_revealPending = true;
    showCurrent();
    // Nothing left to read: nothing will move it.
    if (m_unread.isEmpty())
        m_revealPending = false;
}

void FolderList::refresh()
{
    const QString path = m_path;
    // Reading the root again makes the model list new folders at once.
    m_model->setRootPath(QString());
    setPath(path);
}

void FolderList::folderLoaded(const QString& folder)
{
    // Folders listed above the current one push it down: follow it while
    // its parents are read, until the user takes over.
    const QString current = QDir::cleanPath(QDir::fromNativeSeparators(m_path));
    if (!m_revealPending || !platform::isInside(current, QDir::cleanPath(folder)))
        return;
    showCurrent();
    if (m_unread.remove(QDir::cleanPath(folder)) && m_unread.isEmpty())
        m_settle.start();
}

void FolderList::showCurrent()
{
    const QModelIndex index = m_model->index(m_path);
    if (!index.isValid() || index == rootIndex()) {
        clearSelection();
        return;
    }
    for (QModelIndex parent = index.parent(); parent.isValid() && parent != rootIndex(); parent = parent.parent())
        expand(parent);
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
    return QDir::toNativeSeparators(m_model->filePath(index));
}

}  // namespace brevora
