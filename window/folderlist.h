#pragma once

#include <QString>
#include <QTimer>
#include <QTreeView>

class QFileSystemModel;

namespace brevora {

/// A folder tree: shows the folders of its drive (no hidden ones) with the
/// current folder selected; opening a folder makes it the current one.
class FolderList : public QTreeView {
    Q_OBJECT
public:
    explicit FolderList(QWidget* parent = nullptr);

    /// The current folder: no trailing separator except at a root.
    QString path() const { return m_path; }
    void setPath(const QString& path);
    /// Shows folders made since the tree was last read.
    void refresh();

signals:
    /// The user made a folder current (never sent for setPath()).
    void folderPicked(const QString& path);

private:
    void open(const QModelIndex& index);
    void showCurrent();

    QFileSystemModel* m_model;
    QTimer m_settle;
    QString m_path;
};

}  // namespace brevora
