#pragma once

#include <QSet>
#include <QString>

#include "imagefit.h"
#include "outcome.h"
#include "platform.h"

namespace brevora {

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

    /// The default writer: atomic, and asking this guard once more right
    /// before the file is replaced.
    ImageWriter writer() const;

private:
    QSet<platform::FileId> m_folders;
    QSet<platform::FileId> m_files;
};

/// One image of a run: where it is read and where its copy goes.
struct ImageJob {
    FitRequest fit;
    QString folder;  ///< the mirrored folder
    QString name;
};

/// What one image of a run came to, with the sizes the image step found.
struct ImageResult {
    EntryOutcome outcome;
    FitSize original;
    FitSize fitted;
};

/// Fits one image and writes its copy, unless the guard refuses the place.
/// Safe on any thread while the guard is not changed.
ImageResult runImageJob(const ImageJob& job, const OriginalsGuard& guard, const ImageWriter& writer);

}  // namespace brevora
