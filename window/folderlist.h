#pragma once

#include <QString>
#include <QTreeView>

namespace brevora {

class FolderModel;

/// A folder tree: shows the folders of its drive (no hidden ones, names
/// that are not text escaped) with the current folder marked. A click, a double-click, the arrow keys or Enter
/// make a folder the current one; the tree moves to the current folder only
/// when the program sets it.
class FolderList : public QTreeView {
    Q_OBJECT
public:
    explicit FolderList(QWidget* parent = nullptr);

    /// The current folder: no trailing separator except at a root.
    QString path() const { return m_path; }
    /// Makes a folder current from the program: selects it, and keeps it in
    /// view while the folders above it are read, until the last of them is
    /// in and the tree is shown. Not reported as a pick.
    void setPath(const QString& path);
    /// Shows folders made since the tree was last read.
    void refresh();
    /// Whether the tree still follows the folder set by setPath() while the
    /// folders above it are read.
    bool revealing() const { return m_revealPending; }
    /// The folders shown.
    FolderModel* folders() const { return m_model; }

signals:
    /// The user made a folder current (never sent for setPath()).
    void folderPicked(const QString& path);

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void folderRead(const QString& folder);
    /// Stops following once every folder above the current one is read and
    /// the tree has been drawn at its size.
    void followUntilRead();
    void showCurrent();
    void showNamesFromTheirStart(const QModelIndex& index);
    void open(const QModelIndex& index);
    QString folderPath(const QModelIndex& index) const;

    FolderModel* m_model;
    QString m_path;
    /// Set by setPath() until the tree has been moved to the current folder
    /// for good, or the user has taken over.
    bool m_revealPending = false;
    bool m_programChange = false;
    bool m_userInput = false;
};

}  // namespace brevora
