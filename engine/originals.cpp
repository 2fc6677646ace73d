#include "originals.h"

namespace brevora {

void OriginalsGuard::clear()
{
    m_folders.clear();
    m_files.clear();
}

QString OriginalsGuard::refusal(const platform::Attributes& folder, const platform::Attributes& existing) const
{
    if (isSourceFolder(folder.id))
        return QStringLiteral("refused: the copy would land in a folder of the source");
    if (existing.kind == platform::Kind::File && !existing.link && isOriginal(existing.id))
        return QStringLiteral("refused: a source photograph stands at the copy's name");
    return {};
}

QString OriginalsGuard::refusal(const QString& folder, const QString& name, const QString& source) const
{
    platform::Attributes folderInfo;
    platform::Attributes existing;
    platform::attributes(folder, true, folderInfo);
    QString path = folder;
    if (!path.endsWith(platform::separator()))
        path += platform::separator();
    platform::attributes(path + name, false, existing);
    const QString refused = refusal(folderInfo, existing);
    if (!refused.isEmpty() || source.isEmpty() || existing.kind != platform::Kind::File || existing.link)
        return refused;
    platform::Attributes original;
    if (platform::attributes(source, true, original) == 0 && original.size == existing.size
        && original.modifiedNs == existing.modifiedNs)
        return QStringLiteral("refused: the file at the copy's name is the source photograph itself, reached another way");
    return {};
}

ImageWriter OriginalsGuard::writer() const
{
    return [this](const QString& folder, const QString& name, const QByteArray& data) {
        return platform::replaceFile(folder, name, data,
                                     [this](const platform::Attributes& where, const platform::Attributes& existing) {
                                         return refusal(where, existing);
                                     });
    };
}

FitResult runImageJob(const ImageJob& job, const OriginalsGuard& guard, const ImageWriter& writer)
{
    FitResult result;
    if (!job.folderProblem.isEmpty()) {
        result.failure = job.folderProblem;
        return result;
    }
    // Refused places cost no decoding; the writer asks again at the last moment.
    result.failure = guard.refusal(job.folder, job.name, job.fit.source);
    if (!result.ok())
        return result;
    result = fitJpeg(job.fit);
    if (result.ok())
        result.failure = writer(job.folder, job.name, result.jpeg);
    result.jpeg.clear();
    return result;
}

}  // namespace brevora
