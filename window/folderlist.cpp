#include "folderlist.h"

#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>

#include "platform.h"

namespace brevora {

FolderList::FolderList(QWidget* parent)
    : QTreeView(parent)
    , m_model(new QFileSystemModel(this))
{
    m_model->setFilter(QDir::Dirs | QDir::Drives | QDir::NoDotAndDotDot);
    m_model->setReadOnly(true);
    setModel(m_model);
    for (int column = 1; column < m_model->columnCount(); ++column)
        hideColumn(column);
    header()->hide();
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(this, &QTreeView::clicked, this, &FolderList::open);
    connect(this, &QTreeView::activated, this, &FolderList::open);
    // The model reads folders in the background; show the current one once
    // its parents are read.
    // The model reads and sorts folders in the background; show the current
    // folder once that has settled.
    m_settle.setSingleShot(true);
    m_settle.setInterval(150);
    connect(&m_settle, &QTimer::timeout, this, &FolderList::showCurrent);
    connect(m_model, &QFileSystemModel::directoryLoaded, this, [this] { m_settle.start(); });
}

void FolderList::setPath(const QString& path)
{
    m_path = path;
    const QString drive = platform::driveRoot(platform::driveOf(path));
    setRootIndex(m_model->setRootPath(drive));
    showCurrent();
    m_settle.start();
}

void FolderList::showCurrent()
{
    const QModelIndex index = m_model->index(m_path);
    if (!index.isValid())
        return;
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
        expand(parent);
    setCurrentIndex(index);
    expand(index);
    scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void FolderList::refresh()
{
    const QString path = m_path;
    // Reading the root again makes the model list new folders at once.
    m_model->setRootPath(QString());
    setPath(path);
}

void FolderList::open(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    m_path = QDir::toNativeSeparators(m_model->filePath(index));
    expand(index);
    emit folderPicked(m_path);
}

}  // namespace brevora
