/*
 * Decides, by file identity gathered in a scan, whether a copy may be written, and runs one image
 * through fitting and writing. runImageJob first asks the path-based refusal, so refused places
 * are never decoded. It then fits the JPEG and hands it to the writer. The writer from writer()
 * asks refusal again inside replaceFile, just before the file is replaced. The guard must be
 * filled before jobs run and left unchanged while they do.
 */
#include "originals.h"

namespace brevora {

void OriginalsGuard::clear()
{
    m_folders.clear();
    m_files.clear();
}

Outcome OriginalsGuard::refusal(const platform::Attributes& folder, const platform::Attributes& existing) const
{
    // A source folder is refused whatever stands at the name.
    if (isSourceFolder(folder.id))
        return Outcome::RefusedSourceFolder;
    if (existing.kind == platform::Kind::File && !existing.link && isOriginal(existing.id))
        return Outcome::RefusedOriginal;
    return Outcome::Written;
}

Outcome OriginalsGuard::refusal(const QString& folder, const QString& name, const QString& source) const
{
    platform::Attributes folderInfo;
    platform::Attributes existing;
    platform::attributes(folder, true, folderInfo);
    QString path = folder;
    // Avoids a doubled separator, so "/out/" and "a.jpg" join as "/out/a.jpg".
    if (!path.endsWith(platform::separator()))
        path += platform::separator();
    platform::attributes(path + name, false, existing);
    const Outcome refused = refusal(folderInfo, existing);
    // The same-file test runs only when nothing was refused yet, a source is given and the entry
    // is a regular file, not a link.
    if (refused != Outcome::Written || source.isEmpty() || existing.kind != platform::Kind::File || existing.link)
        return refused;
    platform::Attributes original;
    if (!platform::attributes(source, true, original) && original.size == existing.size
        && original.modifiedNs == existing.modifiedNs)
        return Outcome::RefusedSameFile;
    return Outcome::Written;
}

ImageWriter OriginalsGuard::writer() const
{
    // The lambda captures this, so the guard must outlive every writer it hands out.
    return [this](const QString& folder, const QString& name, const QByteArray& data) {
        return platform::replaceFile(folder, name, data,
                                     [this](const platform::Attributes& where, const platform::Attributes& existing) {
                                         return refusal(where, existing);
                                     });
    };
}

ImageResult runImageJob(const ImageJob& job, const OriginalsGuard& guard, const ImageWriter& writer)
{
    ImageResult result;
    result.outcome.path = job.fit.source;
    result.outcome.folder = job.folder;
    // Refused places cost no decoding; the writer asks again at the last moment.
    result.outcome.kind = guard.refusal(job.folder, job.name, job.fit.source);
    if (result.outcome.kind != Outcome::Written)
        return result;
    const FitResult fit = fitJpeg(job.fit);
    result.original = {fit.width, fit.height};
    result.fitted = fit.fitted;
    if (!fit.ok()) {
        // A failed fit that still reports Written is recorded as NotDecodable, so a failure never
        // reads as a written copy.
        result.outcome.kind = fit.kind == Outcome::Written ? Outcome::NotDecodable : fit.kind;
        result.outcome.reason = fit.failure;
        return result;
    }
    result.outcome.remarks = fit.remarks;
    // The writer's own outcome replaces the earlier Written; the fit's remarks stay.
    const EntryOutcome written = writer(job.folder, job.name, fit.jpeg);
    result.outcome.kind = written.kind;
    result.outcome.reason = written.reason;
    return result;
}

}  // namespace brevora
