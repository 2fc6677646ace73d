/*
 * Writes and reads the record a copy carries of its source, and uses it to judge what stands at a
 * copy's name. The record is a fixed header followed by six "key=value" lines. provenanceFor
 * builds the record a run would write. checkCopy reads the first markers of the copy and of the
 * source, then passes both to judgeCopy, which compares the stored record and the frame size with
 * what the run would make.
 */
#include "provenance.h"

#include <QList>

#include "names.h"
#include "rules.h"

namespace brevora {

QByteArray Provenance::toComment() const
{
    QByteArray text = kProvenanceHeader.toByteArray();
    // The name is percent-encoded so that a newline or '=' in it cannot break the line format;
    // fromComment decodes it.
    text += "source=" + name.toPercentEncoding() + '\n';
    text += "size=" + QByteArray::number(size) + '\n';
    text += "modified-ns=" + QByteArray::number(modifiedNs) + '\n';
    text += "box=" + QByteArray::number(boxWidth) + 'x' + QByteArray::number(boxHeight) + '\n';
    text += "preset=" + preset.toUtf8() + '\n';
    text += "metadata=" + metadata + '\n';
    return text;
}

std::optional<Provenance> Provenance::fromComment(const QByteArray& comment)
{
    if (!comment.startsWith(kProvenanceHeader))
        return std::nullopt;
    Provenance record;
    int found = 0;
    // A line without '=' is skipped, such as the empty piece after the final newline; so is an
    // unknown key, which is not counted.
    for (const QByteArray& line : comment.mid(kProvenanceHeader.size()).split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArray key = line.left(equals);
        const QByteArray value = line.mid(equals + 1);
        bool ok = true;
        if (key == "source") {
            record.name = QByteArray::fromPercentEncoding(value);
        } else if (key == "size") {
            record.size = value.toLongLong(&ok);
        } else if (key == "modified-ns") {
            record.modifiedNs = value.toLongLong(&ok);
        } else if (key == "box") {
            const QList<QByteArray> sides = value.split('x');
            ok = sides.size() == 2;
            bool width = false;
            bool height = false;
            if (ok) {
                record.boxWidth = sides[0].toInt(&width);
                record.boxHeight = sides[1].toInt(&height);
            }
            ok = ok && width && height;
        } else if (key == "preset") {
            record.preset = QString::fromUtf8(value);
        } else if (key == "metadata") {
            record.metadata = value;
        } else {
            continue;
        }
        // A known key whose number does not parse makes the whole comment not a record.
        if (!ok)
            return std::nullopt;
        ++found;
    }
    // Exactly six known lines are needed; a seventh known line makes the comment not a record.
    return found == 6 ? std::optional<Provenance>(record) : std::nullopt;
}

CopyState judgeCopy(const ByteSource& existing, const Provenance& wanted, FitSize fitted)
{
    const JpegFrame frame = readJpegMarkers(existing, MarkerDepth::Headers);
    const std::optional<Provenance> record = Provenance::fromComment(frame.provenance);
    if (!record)
        return CopyState::NotOurs;
    // Only an exact match of record and size counts as current: a copy of 1600x1067 where
    // 1600x1066 is wanted is Stale and gets replaced.
    if (*record == wanted && frame.problem.isEmpty() && frame.width == fitted.width && frame.height == fitted.height)
        return CopyState::UpToDate;
    return CopyState::Stale;
}

CopyCheck checkCopy(const QString& sourcePath, const QString& name, const platform::Attributes& source,
                    const QString& copyPath, const FitRequest& request)
{
    CopyCheck check;
    platform::attributes(copyPath, false, check.existing);
    // A link or a non-file at the name leaves the state Missing, with the attributes kept for the
    // caller.
    if (check.existing.kind != platform::Kind::File || check.existing.link)
        return check;
    platform::InputFile copy;
    if (copy.open(copyPath)) {
        check.state = CopyState::NotOurs;  // what cannot be read cannot be shown to be ours
        return check;
    }
    check.record = readJpegMarkers(FileSource(copy), MarkerDepth::Headers).provenance;
    if (!Provenance::fromComment(check.record)) {
        check.state = CopyState::NotOurs;
        return check;
    }
    // From here on, a source that cannot be opened or read leaves a Brevora copy Stale, so that it
    // is replaced rather than kept.
    check.state = CopyState::Stale;
    platform::InputFile original;
    if (original.open(sourcePath))
        return check;
    const JpegFrame frame = readJpegMarkers(FileSource(original), MarkerDepth::Headers);
    if (!frame.problem.isEmpty())
        return check;
    check.original = {frame.width, frame.height};
    check.fitted = fittedCopySize(frame, request.boxWidth, request.boxHeight);
    // judgeCopy reads the copy's markers a second time and compares them with the record this run
    // would write.
    check.state = judgeCopy(FileSource(copy), provenanceFor(name, source, request), check.fitted);
    return check;
}

Provenance provenanceFor(const QString& name, const platform::Attributes& source, const FitRequest& request)
{
    Provenance record;
    record.name = platform::encodeName(name);
    record.size = source.size;
    record.modifiedNs = source.modifiedNs;
    record.boxWidth = request.boxWidth;
    record.boxHeight = request.boxHeight;
    const QualityPreset* preset = presetWithFlags(request.flags);
    // Flags that match no named preset are recorded as their number, so copies made with different
    // settings still differ.
    record.preset = preset ? QLatin1String(preset->text) : QString::number(request.flags);
    record.metadata = request.metadata == CopyMetadata::All ? "all"
        : request.metadata == CopyMetadata::NoLocation      ? "no-location"
                                                            : "picture-only";
    return record;
}

}  // namespace brevora
