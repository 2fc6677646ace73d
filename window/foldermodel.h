#pragma once

#include <QAbstractItemModel>
#include <QCollator>
#include <QFileSystemWatcher>
#include <QIcon>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace brevora {

/// The folders below one root (a drive), hidden ones left out, each folder
/// read on a thread of its own so that a drive that stops answering never
/// holds the window. Names keep the bytes the file system gave them: a name
/// that is not valid text is shown escaped as the reports show it, and its
/// path gives back the same bytes (platform/names.h). A folder's entries come
/// in already sorted, so once `folderRead` is sent they stay where they are
/// until the folder is read again.
class FolderModel : public QAbstractItemModel {
    Q_OBJECT
public:
    /// The names of a folder's subfolders in any order, or nothing when the
    /// folder cannot be read. Called on a thread of its own.
    using Lister = std::function<std::optional<QStringList>(const QString& folder)>;

    explicit FolderModel(QObject* parent = nullptr);
    ~FolderModel() override;

    /// The subfolders of a folder as the file system lists them.
    static std::optional<QStringList> listSubfolders(const QString& folder);
    /// Replaces how folders are listed (tests hold listings back).
    void setLister(Lister lister) { m_lister = std::move(lister); }

    /// Shows the folders below `root` ('/' separators), none read yet; the
    /// root shown already stays as it is.
    void setRoot(const QString& root);
    QString root() const;

    /// The entry of a folder below the root. Where the folders above it are
    /// not read yet it is put in at once, and their listings come in around
    /// it. Invalid for the root and for paths outside it.
    QModelIndex index(const QString& path);
    /// The whole path of an entry, with '/' separators, keeping its bytes.
    QString path(const QModelIndex& index) const;
    /// Whether a folder's subfolders are in, with no reading of it under way.
    bool isRead(const QString& folder) const;
    /// Reads a folder's subfolders, again if it was read before.
    void read(const QString& folder);
    /// Reads again every folder read before: new folders come, gone ones go.
    void readAgain();

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

signals:
    /// A folder's listing is in place and sorted.
    void folderRead(const QString& folder);

private:
    struct Node;

    Node* nodeOf(const QModelIndex& index) const;
    QModelIndex indexOf(const Node* node) const;
    Node* find(const QString& path) const;
    QString pathOf(const Node* node) const;
    bool before(const QString& a, const QString& b) const;
    void listed(const QString& folder, const std::optional<QStringList>& names);
    void merge(Node* node, const QStringList& names);
    void watch(const QString& folder);

    std::unique_ptr<Node> m_root;
    Lister m_lister = &FolderModel::listSubfolders;
    /// Counts roots, so a listing of an earlier root is dropped.
    int m_generation = 0;
    QCollator m_collator;
    QFileSystemWatcher m_watcher;
    QIcon m_folderIcon;
};

}  // namespace brevora
