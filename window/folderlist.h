#pragma once

#include <QSet>
#include <QString>
#include <QTimer>
#include <QTreeView>

class QFileSystemModel;

namespace brevora {

/// A folder tree: shows the folders of its drive (no hidden ones) with the
/// current folder marked. A click, a double-click, the arrow keys or Enter
/// make a folder the current one; the tree moves to the current folder only
/// when the program sets it.
class FolderList : public QTreeView {
    Q_OBJECT
public:
    explicit FolderList(QWidget* parent = nullptr);

    /// The current folder: no trailing separator except at a root.
    QString path() const { return m_path; }
    /// Makes a folder current from the program: selects it and scrolls to it
    /// once, as soon as its parent folder is read. Not reported as a pick.
    void setPath(const QString& path);
    /// Shows folders made since the tree was last read.
    void refresh();
    /// Whether the tree still follows the folder set by setPath() while the
    /// folders above it are read and sorted.
    bool revealing() const { return m_revealPending; }

signals:
    /// The user made a folder current (never sent for setPath()).
    void folderPicked(const QString& path);

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void folderLoaded(const QString& folder);
    void showCurrent();
    void showNamesFromTheirStart(const QModelIndex& index);
    void open(const QModelIndex& index);
    QString folderPath(const QModelIndex& index) const;

    QFileSystemModel* m_model;
    QString m_path;
    /// Set by setPath() until the tree has been moved to the current folder
    /// for good, or the user has taken over.
    bool m_revealPending = false;
    /// The folders above the current one not read yet since setPath().
    QSet<QString> m_unread;
    QTimer m_settle;
    bool m_programChange = false;
    bool m_userInput = false;
};

}  // namespace brevora
