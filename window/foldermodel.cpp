#include "foldermodel.h"

#include <QDir>
#include <QFileIconProvider>
#include <QFutureWatcher>
#include <QHash>
#include <QSet>

#include <algorithm>

#include "platform/foldernames.h"
#include "platform/ownthread.h"
#include "platform/platform.h"

namespace brevora {

namespace {

/// Folders sort as the file managers sort them: letter case aside, numbers
/// by their value ("2019" before "10000"); names equal that way by their text.
QCollator folderCollator()
{
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

bool ordered(const QCollator& collator, const QString& a, const QString& b)
{
    const int order = collator.compare(a, b);
    return order != 0 ? order < 0 : a < b;
}

QString joined(const QString& folder, const QString& name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

/// What one reading of a folder found: its subfolders sorted, or nothing.
struct Listing {
    std::optional<QStringList> names;
};

}  // namespace

struct FolderModel::Node {
    QString name;
    Node* parent = nullptr;
    int row = 0;
    std::vector<std::unique_ptr<Node>> children;
    /// Read at least once.
    bool read = false;
    /// A reading is under way; `again` asks for another once it is in.
    bool reading = false;
    bool again = false;
    /// Put in by a path before its folder's listing named it (a hidden
    /// folder, or one the listing has not reached): kept while it is there.
    bool named = false;

    void renumber(std::size_t from = 0)
    {
        for (std::size_t i = from; i < children.size(); ++i)
            children[i]->row = static_cast<int>(i);
    }
};

FolderModel::FolderModel(QObject* parent)
    : QAbstractItemModel(parent)
    , m_root(std::make_unique<Node>())
    , m_collator(folderCollator())
    , m_folderIcon(QFileIconProvider().icon(QAbstractFileIconProvider::Folder))
{
    // Another program makes or removes a folder in a folder shown.
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this](const QString& folder) {
        read(QDir::cleanPath(folder));
    });
}

FolderModel::~FolderModel() = default;

std::optional<QStringList> FolderModel::listSubfolders(const QString& folder)
{
    const FsResult<QStringList> all = platform::listFolder(folder, true);
    if (!all.ok())
        return std::nullopt;
    // Files come cheaply from the listing itself; only what is left is
    // looked at, so a folder of a thousand photographs costs no thousand
    // looks, and a file made between the two listings is not taken for a folder.
    const FsResult<QStringList> files = platform::listFolder(folder, false);
    const QSet<QString> fileNames(files.value.begin(), files.value.end());
    QStringList folders;
    for (const QString& name : all.value) {
        if (fileNames.contains(name))
            continue;
        if (platform::attributes(joined(folder, name), true).value.kind == platform::Kind::Folder)
            folders << name;
    }
    return folders;
}

void FolderModel::setRoot(const QString& root)
{
    if (root == m_root->name)
        return;
    beginResetModel();
    const QStringList watched = m_watcher.directories();
    if (!watched.isEmpty())
        m_watcher.removePaths(watched);
    m_root = std::make_unique<Node>();
    m_root->name = root;
    ++m_generation;
    endResetModel();
}

QString FolderModel::root() const
{
    return m_root->name;
}

FolderModel::Node* FolderModel::nodeOf(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : m_root.get();
}

QModelIndex FolderModel::indexOf(const Node* node) const
{
    return node == m_root.get() ? QModelIndex() : createIndex(node->row, 0, const_cast<Node*>(node));
}

QString FolderModel::pathOf(const Node* node) const
{
    return node == m_root.get() ? m_root->name : joined(pathOf(node->parent), node->name);
}

QString FolderModel::path(const QModelIndex& index) const
{
    return pathOf(nodeOf(index));
}

bool FolderModel::before(const QString& a, const QString& b) const
{
    return ordered(m_collator, a, b);
}

namespace {

/// The names on the way from a root down to a path inside it; nothing when
/// the path lies outside.
std::optional<QStringList> namesBelow(const QString& root, const QString& path)
{
    if (root.isEmpty())
        return std::nullopt;
    const QString cleaned = QDir::cleanPath(QDir::fromNativeSeparators(path));
    if (platform::sameFolderName(cleaned, root))
        return QStringList();
    if (!platform::isInside(cleaned, root))
        return std::nullopt;
    const qsizetype skip = root.endsWith(u'/') ? root.size() : root.size() + 1;
    return cleaned.mid(skip).split(u'/', Qt::SkipEmptyParts);
}

}  // namespace

FolderModel::Node* FolderModel::find(const QString& path) const
{
    const std::optional<QStringList> names = namesBelow(m_root->name, path);
    if (!names)
        return nullptr;
    Node* node = m_root.get();
    for (const QString& name : *names) {
        const auto child = std::find_if(node->children.begin(), node->children.end(),
                                        [&](const auto& c) { return platform::sameFolderName(c->name, name); });
        if (child == node->children.end())
            return nullptr;
        node = child->get();
    }
    return node;
}

QModelIndex FolderModel::index(const QString& path)
{
    const std::optional<QStringList> names = namesBelow(m_root->name, path);
    if (!names)
        return {};
    Node* node = m_root.get();
    for (const QString& name : *names) {
        // A remembered path may spell a name in another letter case where
        // the system does not tell them apart: the same folder, shown once.
        auto child = std::find_if(node->children.begin(), node->children.end(),
                                  [&](const auto& c) { return platform::sameFolderName(c->name, name); });
        if (child == node->children.end()) {
            child = std::find_if(node->children.begin(), node->children.end(),
                                 [&](const auto& c) { return before(name, c->name); });
            const int row = static_cast<int>(child - node->children.begin());
            beginInsertRows(indexOf(node), row, row);
            auto made = std::make_unique<Node>();
            made->name = name;
            made->parent = node;
            made->named = true;
            child = node->children.insert(child, std::move(made));
            node->renumber(static_cast<std::size_t>(row));
            endInsertRows();
        }
        node = child->get();
    }
    return indexOf(node);
}

bool FolderModel::isRead(const QString& folder) const
{
    const Node* node = find(folder);
    return node && node->read && !node->reading;
}

void FolderModel::read(const QString& folder)
{
    Node* node = find(folder);
    if (!node)
        return;
    if (node->reading) {
        node->again = true;
        return;
    }
    node->reading = true;
    // Folders put in by their path are looked at again on the same thread,
    // where a listing leaves them out.
    QStringList named;
    for (const auto& child : node->children) {
        if (child->named)
            named << child->name;
    }
    auto* reading = new QFutureWatcher<Listing>(this);
    connect(reading, &QFutureWatcherBase::finished, this, [this, reading, folder, generation = m_generation] {
        reading->deleteLater();
        if (generation == m_generation && reading->future().resultCount() > 0)
            listed(folder, reading->result().names);
    });
    reading->setFuture(runOnOwnThread<Listing>([lister = m_lister, folder, named] {
        Listing listing{lister(folder)};
        if (listing.names) {
            for (const QString& name : named) {
                if (!listing.names->contains(name)
                    && platform::attributes(joined(folder, name), true).value.kind == platform::Kind::Folder)
                    listing.names->append(name);
            }
            const QCollator collator = folderCollator();
            std::sort(listing.names->begin(), listing.names->end(),
                      [&](const QString& a, const QString& b) { return ordered(collator, a, b); });
        }
        return listing;
    }));
}

void FolderModel::readAgain()
{
    std::vector<Node*> pending{m_root.get()};
    while (!pending.empty()) {
        Node* node = pending.back();
        pending.pop_back();
        if (node->read)
            read(pathOf(node));
        for (const auto& child : node->children)
            pending.push_back(child.get());
    }
}

void FolderModel::listed(const QString& folder, const std::optional<QStringList>& names)
{
    Node* node = find(folder);
    if (!node)
        return;
    node->reading = false;
    // A folder that cannot be read keeps what it showed, and the folder a
    // path put in below it.
    if (names) {
        merge(node, *names);
        watch(folder);
    }
    if (!node->read) {
        // The view drew it with an expander before it knew.
        node->read = true;
        if (node != m_root.get())
            emit dataChanged(indexOf(node), indexOf(node));
    }
    if (node->again) {
        node->again = false;
        read(folder);
    }
    emit folderRead(folder);
}

void FolderModel::merge(Node* node, const QStringList& names)
{
    const QModelIndex parent = indexOf(node);
    QHash<QString, qsizetype> place;
    for (qsizetype i = 0; i < names.size(); ++i)
        place.insert(names[i], i);

    auto& children = node->children;
    for (int row = static_cast<int>(children.size()) - 1; row >= 0; --row) {
        if (place.contains(children[static_cast<std::size_t>(row)]->name))
            continue;
        beginRemoveRows(parent, row, row);
        children.erase(children.begin() + row);
        node->renumber(static_cast<std::size_t>(row));
        endRemoveRows();
    }

    // Entries already shown stay in the listing's order (they only move if
    // the order of names itself changed, with the language).
    const auto byPlace = [&](const auto& a, const auto& b) { return place.value(a->name) < place.value(b->name); };
    if (!std::is_sorted(children.begin(), children.end(), byPlace)) {
        emit layoutAboutToBeChanged({parent});
        const QModelIndexList old = persistentIndexList();
        std::stable_sort(children.begin(), children.end(), byPlace);
        node->renumber();
        for (const QModelIndex& index : old) {
            const Node* moved = nodeOf(index);
            if (moved->parent == node)
                changePersistentIndex(index, createIndex(moved->row, index.column(), const_cast<Node*>(moved)));
        }
        emit layoutChanged({parent});
    }

    // The new names go in as runs between the entries already shown.
    std::size_t row = 0;
    for (qsizetype next = 0; next < names.size();) {
        if (row < children.size() && children[row]->name == names[next]) {
            ++row;
            ++next;
            continue;
        }
        const qsizetype first = next;
        while (next < names.size() && !(row < children.size() && children[row]->name == names[next]))
            ++next;
        const int count = static_cast<int>(next - first);
        beginInsertRows(parent, static_cast<int>(row), static_cast<int>(row) + count - 1);
        std::vector<std::unique_ptr<Node>> run;
        for (qsizetype i = first; i < next; ++i) {
            auto made = std::make_unique<Node>();
            made->name = names[i];
            made->parent = node;
            run.push_back(std::move(made));
        }
        children.insert(children.begin() + static_cast<std::ptrdiff_t>(row), std::make_move_iterator(run.begin()),
                        std::make_move_iterator(run.end()));
        node->renumber(row);
        row += static_cast<std::size_t>(count);
        endInsertRows();
    }
}

void FolderModel::watch(const QString& folder)
{
    // A name that is not text cannot be handed to the watcher whole.
    if (folder.toUtf8() != platform::encodeName(folder) || m_watcher.directories().contains(folder))
        return;
    m_watcher.addPath(folder);
}

QModelIndex FolderModel::index(int row, int column, const QModelIndex& parent) const
{
    const Node* node = nodeOf(parent);
    if (column != 0 || row < 0 || static_cast<std::size_t>(row) >= node->children.size())
        return {};
    return createIndex(row, column, node->children[static_cast<std::size_t>(row)].get());
}

QModelIndex FolderModel::parent(const QModelIndex& index) const
{
    if (!index.isValid())
        return {};
    return indexOf(nodeOf(index)->parent);
}

int FolderModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return 0;
    return static_cast<int>(nodeOf(parent)->children.size());
}

int FolderModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant FolderModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return platform::displayPath(nodeOf(index)->name);
    case Qt::ToolTipRole:
        return platform::displayPath(QDir::toNativeSeparators(path(index)));
    case Qt::DecorationRole:
        return m_folderIcon;
    default:
        return {};
    }
}

Qt::ItemFlags FolderModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

bool FolderModel::hasChildren(const QModelIndex& parent) const
{
    const Node* node = nodeOf(parent);
    return !node->read || !node->children.empty();
}

bool FolderModel::canFetchMore(const QModelIndex& parent) const
{
    const Node* node = nodeOf(parent);
    return !node->read && !node->reading && !m_root->name.isEmpty();
}

void FolderModel::fetchMore(const QModelIndex& parent)
{
    if (canFetchMore(parent))
        read(path(parent));
}

}  // namespace brevora
