#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "image/imagefit.h"
#include "image/outcome.h"
#include "platform/platform.h"

namespace brevora {

/// Puts a finished copy on the disk; gives Written, or the refusal or write
/// failure with the system's reason.
using ImageWriter = std::function<EntryOutcome(const platform::Replacement& copy)>;

/// What putting a copy in place into `folder` came to: Written, `declined`
/// (the refusal the check decided) when the check declined,
/// RefusedLinkedFolder naming the folder found swapped, or WriteFailed with
/// the system's reason.
EntryOutcome replaceOutcome(const FsResult<platform::Replaced>& replaced, const QString& folder,
                            Outcome declined = Outcome::KeptNotOurs);

/// The copies one run has written or found up to date. On a target that
/// folds letter case (a FAT card) two names can be one file: a run never
/// replaces a copy it made itself. Known by identity where the file system
/// keeps one per file, and by name and record where it does not (FUSE file
/// systems number each name apart). Two names can only be one file within
/// one folder (named alike once folded), so the claims are kept per folder
/// and a folder's are let go once the run is done with it. Safe on any
/// thread.
class ClaimedCopies {
public:
    /// Takes the copy at `path`, with identity `id` and record `record`, for
    /// this run.
    void claim(const QString& path, const platform::FileId& id, const QByteArray& record);
    /// Whether the file at `path` (identity `id`, record `record`) is a copy
    /// this run put at another name.
    bool isAnother(const QString& path, const platform::FileId& id, const QByteArray& record) const;
    /// Held while a copy is checked and put in place: copies whose names
    /// differ only in letter case take turns, so where they are one file the
    /// second sees the first (a rename cannot refuse a taken name everywhere).
    std::unique_lock<std::mutex> lockName(const QString& path);
    /// Lets go of the claims in `folder` (and every folder named like it once
    /// folded): only once no copy is being put there any more, nor will be.
    void release(const QString& folder);
    /// Whether claims in `folder` (or a folder named like it once folded)
    /// are held.
    bool holds(const QString& folder) const;
    /// The folders whose claims are held.
    qsizetype folders() const;

    /// What the folder `folder` is known by: folders with the same key can be
    /// one folder on a target that folds letter case.
    static QString folderKey(const QString& folder);

private:
    struct Claim {
        QString path;
        QByteArray record;
    };
    /// The claims of one folder, by name folded.
    struct Folder {
        QSet<platform::FileId> ids;
        QHash<QString, QList<Claim>> byFoldedName;
        QHash<QString, std::shared_ptr<std::mutex>> names;
    };
    mutable std::mutex m_mutex;
    QHash<QString, Folder> m_folders;
};

/// The photographs and folders the last scan saw, known by identity rather
/// than by path, so that no link, bind mount, hard link or ".." can lead a
/// copy onto one of them.
class OriginalsGuard {
public:
    void clear();
    void addFolder(const platform::FileId& id) { m_folders.insert(id); }
    void addFile(const platform::FileId& id) { m_files.insert(id); }
    bool isSourceFolder(const platform::FileId& id) const { return id.valid && m_folders.contains(id); }
    bool isOriginal(const platform::FileId& id) const { return id.valid && m_files.contains(id); }

    /// Whether a copy may be written into a folder over the entry standing
    /// at its name (kind Missing when none does): Written when it may, else
    /// the refusal.
    Outcome refusal(const platform::Attributes& folder, const platform::Attributes& existing) const;
    /// The same, reading the folder and the entry at `name` now. With the
    /// source photograph given, also refuses an entry that is that very file
    /// reached another way (the same share through two mounts keeps no
    /// identity): the same size and modification time to the nanosecond.
    Outcome refusal(const QString& folder, const QString& name, const QString& source = {}) const;

    /// The default writer: atomic, and asking right before the file is
    /// replaced whether it is an original, a copy this run made (`claimed`,
    /// which gets every copy written) or a file Brevora did not make.
    ImageWriter writer(ClaimedCopies* claimed = nullptr) const;

private:
    QSet<platform::FileId> m_folders;
    QSet<platform::FileId> m_files;
};

/// The permission bits of the copy of an original with `originalPermissions`
/// (-1 where the system has none: the default then) in a source folder with
/// `sourceAccess` (fs::folderAccess): the original's read and write bits,
/// kept for the group and others only where they can get to the original,
/// so no copy is more readable than its original. An access not known
/// (-1) keeps the copy to its owner.
int copyMode(int originalPermissions, int sourceAccess);

/// One image of a run: where it is read and where its copy goes.
struct ImageJob {
    FitRequest fit;
    QString folder;  ///< the mirrored folder
    QString name;
    /// The mirrored folder as checked when it was made ready.
    platform::FileId folderId;
    /// The folders from the target down to the mirrored folder as checked:
    /// the copy is written only through these.
    std::vector<platform::FileId> levels;
    /// Who can get into the source folder (fs::folderAccess); -1 when not
    /// known.
    int sourceAccess = -1;
};

/// What one image of a run came to, with the sizes the image step found.
struct ImageResult {
    EntryOutcome outcome;
    FitSize original;
    FitSize fitted;
};

/// Handles one image entry of the run, as the run's workers call it: fits
/// the image and writes its copy, unless the guard refuses the place, a file
/// Brevora did not make stands there, or the copy there is already up to
/// date. Safe on any thread while the guard is not changed.
ImageResult Load_Resize_and_Save_Image(const ImageJob& job, const OriginalsGuard& guard, const ImageWriter& writer,
                                       ClaimedCopies* claimed = nullptr);

}  // namespace brevora
