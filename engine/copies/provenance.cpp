/*
 * Writes, reads and judges the record that a fitted JPEG copy carries about its source. toComment
 * and fromComment turn a Provenance into key=value lines after kProvenanceHeader, and back again.
 * sealCopy fills in the copy's hashes before the record is written, so examineCopy can later hash
 * every byte except the record and compare the two. checkCopy follows a name on disk: its
 * attributes, then examineCopy for a Stale verdict, then the source's header to decide between
 * UpToDate and OtherPhotograph. copyOutcome maps the final state to what the run does.
 */
#include "copies/provenance.h"

#include <QList>

#include <algorithm>

#include "platform/names.h"
#include "image/rules.h"

namespace brevora {

namespace {

// Splits a time's text into seconds and nine nanosecond digits, and wraps times into one count in
// sameModified.
constexpr qint64 kNanosecondsPerSecond = 1000000000;

/// Nanoseconds since 1970 in decimals, exact at any time.
QByteArray nanosecondsText(const platform::FileTime& time)
{
    // Before 1970 a time is whole seconds back plus nanoseconds forward.
    const bool before = time.seconds < 0;
    // Example: {-2, 300000000}, which is -1.7 s, gives seconds 1 here and nanoseconds 700000000
    // below, so the digits are "1700000000" and the text is "-1700000000". {-1, 500000000} gives
    // seconds 0 and the text "-500000000".
    const qint64 seconds = before ? -(time.seconds + (time.nanoseconds > 0 ? 1 : 0)) : time.seconds;
    const qint64 nanoseconds = before && time.nanoseconds > 0 ? kNanosecondsPerSecond - time.nanoseconds : time.nanoseconds;
    // Below one second the nanoseconds stand alone without padding; otherwise they are padded to
    // nine digits, so 5 s and 42 ns reads "5000000042".
    const QByteArray digits = seconds == 0 ? QByteArray::number(nanoseconds)
                                           : QByteArray::number(seconds) + QByteArray::number(nanoseconds).rightJustified(9, '0');
    return before && digits != "0" ? '-' + digits : digits;
}

// Reverses nanosecondsText: the last nine digits are nanoseconds and any digits before them are
// seconds. "-1700000000" splits into 1 and 700000000 and becomes {-2, 300000000}, while "42" is
// nanoseconds only.
bool fromNanosecondsText(const QByteArray& text, platform::FileTime& time)
{
    const bool before = text.startsWith('-');
    const QByteArray digits = before ? text.mid(1) : text;
    // Rejects an empty number, a lone "-", any non-digit and more than 28 digits; leading zeros
    // are accepted.
    if (digits.isEmpty() || digits.size() > 28 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const qsizetype split = std::max<qsizetype>(0, digits.size() - 9);
    bool ok = true;
    // Only the seconds can overflow qint64, which toLongLong reports through ok; nine digits
    // always fit.
    const qint64 seconds = split > 0 ? digits.left(split).toLongLong(&ok) : 0;
    const qint64 nanoseconds = digits.mid(split).toLongLong();
    if (!ok)
        return false;
    // A negative time with nanoseconds borrows one second, so nanoseconds stay within
    // 0..999999999; "-0" reads as zero.
    if (!before || nanoseconds == 0)
        time = {before ? -seconds : seconds, static_cast<int>(nanoseconds)};
    else
        time = {-seconds - 1, static_cast<int>(kNanosecondsPerSecond - nanoseconds)};
    return true;
}

/// Records written before times were kept exactly hold times after April
/// 2262 wrapped round 64 bits: the same time once both are wrapped alike,
/// and no two times of files are 584 years apart yet the same.
bool sameModified(const platform::FileTime& a, const platform::FileTime& b)
{
    // Unsigned arithmetic wraps modulo 2^64, so the product and sum are defined even for negative
    // seconds, and times that are equal when exact stay equal when wrapped.
    const auto wrapped = [](const platform::FileTime& time) {
        return static_cast<quint64>(time.seconds) * static_cast<quint64>(kNanosecondsPerSecond)
            + static_cast<quint64>(time.nanoseconds);
    };
    return wrapped(a) == wrapped(b);
}

// Accepts only "WxH" with two positive integers; anything else, such as "0x10" or "3x4x5", leaves
// the size empty, so fromComment drops the picture.
void readPixels(const QByteArray& text, PictureMark& picture)
{
    const QList<QByteArray> sides = text.split('x');
    bool width = false;
    bool height = false;
    if (sides.size() == 2) {
        picture.size.width = sides[0].toInt(&width);
        picture.size.height = sides[1].toInt(&height);
    }
    if (!width || !height || picture.size.width <= 0 || picture.size.height <= 0)
        picture.size = {};
}

// A fingerprint counts as known only when it is exactly 16 hex digits, as toComment pads it; any
// other text stores 0 and unknown.
void readPictureHash(const QByteArray& text, PictureMark& picture)
{
    bool ok = false;
    const quint64 hash = text.size() == 16 ? text.toULongLong(&ok, 16) : 0;
    picture.hash = hash;
    picture.known = ok;
}

}  // namespace

QByteArray Provenance::toComment() const
{
    // The header must come first, because fromComment rejects any comment that does not start with
    // it.
    QByteArray text = kProvenanceHeader.toByteArray();
    // Percent-encoding keeps the name's bytes, newlines and '=' included, from breaking the
    // one-line key=value form.
    text += "source=" + name.toPercentEncoding() + '\n';
    text += "size=" + QByteArray::number(size) + '\n';
    text += "modified-ns=" + nanosecondsText(modified) + '\n';
    text += "box=" + QByteArray::number(boxWidth) + 'x' + QByteArray::number(boxHeight) + '\n';
    text += "preset=" + preset.toUtf8() + '\n';
    text += "metadata=" + metadata + '\n';
    // Optional keys are written only when non-empty, and percent-encoded; fromComment decodes
    // every key outside the six required ones.
    const auto optional = [&text](const char* key, const QByteArray& value) {
        if (!value.isEmpty())
            text += key + value.toPercentEncoding() + '\n';
    };
    optional("original-head-sha1=", originalHead);
    optional("taken=", marks.taken);
    optional("camera-serial=", marks.serial);
    optional("unique-id=", marks.uniqueId);
    // Pixels and fingerprint are written together or not at all, which matches fromComment's rule
    // that a picture mark needs both.
    if (picture.known) {
        text += "original-pixels=" + QByteArray::number(picture.size.width) + 'x' + QByteArray::number(picture.size.height) + '\n';
        text += "picture-dhash=" + QByteArray::number(picture.hash, 16).rightJustified(16, '0') + '\n';
    }
    // The copy's hashes come last; sealCopy fills them in before this runs.
    optional("copy-data-sha1=", copyData);
    optional("copy-sha1=", copyHash);
    return text;
}

std::optional<Provenance> Provenance::fromComment(const QByteArray& comment)
{
    if (!comment.startsWith(kProvenanceHeader))
        return std::nullopt;
    Provenance record;
    int found = 0;
    for (const QByteArray& line : comment.mid(kProvenanceHeader.size()).split('\n')) {
        // Splits at the first '=' only; lines without '=', such as the empty text after the last
        // newline, are skipped.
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
            ok = fromNanosecondsText(value, record.modified);
        } else if (key == "box") {
            const QList<QByteArray> sides = value.split('x');
            // A box must be two sides joined by 'x', each an integer; if either fails, the whole
            // record is rejected.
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
            // Added later: a record may lack them.
            const QByteArray decoded = QByteArray::fromPercentEncoding(value);
            // Unknown keys are ignored, and none of these keys counts toward the required six, so
            // a record reads with or without them.
            if (key == "original-head-sha1")
                record.originalHead = decoded;
            else if (key == "taken")
                record.marks.taken = decoded;
            else if (key == "camera-serial")
                record.marks.serial = decoded;
            else if (key == "unique-id")
                record.marks.uniqueId = decoded;
            else if (key == "copy-data-sha1")
                record.copyData = decoded;
            else if (key == "copy-sha1")
                record.copyHash = decoded;
            else if (key == "original-pixels")
                readPixels(decoded, record.picture);
            else if (key == "picture-dhash")
                readPictureHash(decoded, record.picture);
            continue;
        }
        // Any required value that fails to parse rejects the record rather than yielding a partial
        // one.
        if (!ok)
            return std::nullopt;
        ++found;
    }
    // A mark is whole or not there.
    record.picture.known = record.picture.known && record.picture.size.width > 0;
    // A fingerprint read without a positive pixel width is discarded together with whatever size
    // was read, so picture.known implies both parts.
    if (!record.picture.known)
        record.picture = {};
    // The count covers the lines for source, size, modified-ns, box, preset and metadata.
    return found == 6 ? std::optional<Provenance>(record) : std::nullopt;
}

// Compares only what decides how a copy is made; the copy's hashes, the marks and the picture mark
// are left out. Times match when they agree once wrapped.
bool Provenance::sameMaking(const Provenance& other) const
{
    return name == other.name && size == other.size && sameModified(modified, other.modified) && boxWidth == other.boxWidth
        && boxHeight == other.boxHeight && preset == other.preset && metadata == other.metadata
        && originalHead == other.originalHead;
}

bool Provenance::otherPhotograph(const Provenance& other) const
{
    // A mark missing on either side never counts as a difference; only two present, unequal values
    // do.
    const auto differ = [](const QByteArray& a, const QByteArray& b) { return !a.isEmpty() && !b.isEmpty() && a != b; };
    return differ(marks.taken, other.marks.taken) || differ(marks.serial, other.marks.serial)
        || differ(marks.uniqueId, other.marks.uniqueId)
        // A copy of another source name is a copy of another file anyway:
        // replaced, as its record says.
        || (name == other.name && otherPicture(picture, other.picture));
}

bool looksDamaged(const ByteSource& file)
{
    // Markers that cannot be read are damage; a sound JPEG of a kind Brevora
    // never writes was made from the copy by someone else. What follows the
    // end marker (a phone's trailer, an editor's padding) is no one's damage.
    if (const ImageFault fault = readJpegMarkers(file).problem)
        return fault.kind == Outcome::NotDecodable || fault.kind == Outcome::Damaged;
    // Decoded at the smallest scale: every code of the data is still read.
    // What the decoder cannot read at all (a table rotted) is damage too.
    FitRequest request;
    request.copy.boxWidth = 8;
    request.copy.boxHeight = 8;
    request.copy.metadata = CopyMetadata::PictureOnly;
    // An 8x8 box with picture-only metadata keeps the decode small. Only Damaged or NotDecodable
    // counts; any other fault of the fit is not damage.
    const Outcome found = fitJpeg(file, request).fault.kind;
    return found == Outcome::Damaged || found == Outcome::NotDecodable;
}

namespace {

/// Whether a picture fitted into a box touches it: one side the box's, the
/// other within it, as every fitted copy is.
bool touchesBox(const JpegFrame& frame, int boxWidth, int boxHeight)
{
    // Example: a 1600x1200 box accepts 1600x900 and 1200x1200 but not 1000x800, which touches
    // neither side.
    return (frame.width == boxWidth && frame.height <= boxHeight) || (frame.height == boxHeight && frame.width <= boxWidth);
}

/// Whether the frame samples colour as the preset's encoder does.
bool sampledAsPreset(const JpegFrame& frame, Preset preset)
{
    // One component passes only as {1, 1}. Three need {2, 2} or {1, 1} first, depending on the
    // preset's chroma, and {1, 1} for the other two. Any other count fails.
    if (frame.components.size() == 1)
        return frame.components[0] == JpegComponent{1, 1};
    if (frame.components.size() != 3)
        return false;
    const bool full = presetChroma(preset) == Chroma::Full;
    return frame.components[0] == (full ? JpegComponent{1, 1} : JpegComponent{2, 2})
        && frame.components[1] == JpegComponent{1, 1} && frame.components[2] == JpegComponent{1, 1};
}

}  // namespace

bool fitsEarlierRecord(const ByteSource& file, const JpegFrame& frame, const Provenance& record)
{
    // A stored data hash is checked first and needs a known first scan; a record without one skips
    // this step.
    if (!record.copyData.isEmpty()
        && (frame.firstScanAt < 0 || hashBytes(file, frame.firstScanAt) != record.copyData))
        return false;
    const std::optional<Preset> preset = presetNamed(record.preset);
    // An unknown preset name, a frame with a problem, a marker other than 0xC0 or an orientation
    // other than 1 each rule the copy out.
    if (!preset || frame.problem || frame.marker != 0xC0 || frame.orientation != 1
        || !touchesBox(frame, record.boxWidth, record.boxHeight) || !sampledAsPreset(frame, *preset))
        return false;
    const std::vector<JpegSegment> ours = encoderSegments(*preset, static_cast<int>(frame.components.size()));
    const std::vector<JpegSegment> found = headerSegments(file);
    if (ours.empty() || found.empty() || !(found.front() == ours.front()))
        return false;
    std::vector<JpegSegment> tables;
    for (std::size_t i = 1; i < found.size(); ++i) {
        const int marker = found[i].marker;
        // Exif and XMP, the colour profile, Photoshop's resources and
        // comments: all a copy carries besides the encoder's own.
        const bool metadata = marker == 0xE1 || marker == 0xE2 || marker == 0xED || marker == 0xFE;
        // Segments with marker 0xDB are gathered in file order; 0xC0, 0xC4 and the metadata
        // markers are passed over; any other marker ends the check.
        if (marker == 0xDB)
            tables.push_back(found[i]);
        else if (!metadata && marker != 0xC0 && marker != 0xC4)
            return false;
    }
    // The gathered segments must equal the encoder's segments after its first, in count and order,
    // so an added or reordered 0xDB segment fails.
    return tables == std::vector<JpegSegment>(ours.begin() + 1, ours.end());
}

CopyFile examineCopy(const ByteSource& file)
{
    CopyFile copy;
    // An empty file is Damaged rather than NotOurs, so the run makes it again.
    if (file.size() == 0) {
        copy.state = CopyState::Damaged;
        return copy;
    }
    // Headers only here; a full marker read is done only for a record without a copy hash.
    copy.frame = readJpegMarkers(file, MarkerDepth::Headers);
    copy.recordText = copy.frame.provenance;
    copy.record = Provenance::fromComment(copy.recordText);
    if (!copy.record) {
        // Without a record, a file cut off inside its header counts as Damaged and anything else
        // as NotOurs.
        copy.state = isPartialHeader(file) ? CopyState::Damaged : CopyState::NotOurs;
        return copy;
    }
    // A record with copyHash is checked exactly, by hashing every byte outside the record's
    // segment; a record without it falls back to fitsEarlierRecord.
    const bool asMade = copy.record->sealed()
        ? hashBytesExcept(file, copy.frame.provenanceAt, copy.frame.provenanceEnd) == copy.record->copyHash
        : fitsEarlierRecord(file, readJpegMarkers(file), *copy.record);
    if (asMade) {
        // Stale only says the copy is as it was made; checkCopy decides against the source whether
        // it is UpToDate.
        copy.state = CopyState::Stale;
        return copy;
    }
    // A copy that is no longer as made is Damaged when its markers or data are broken, and
    // otherwise Changed and kept.
    copy.state = looksDamaged(file) ? CopyState::Damaged : CopyState::Changed;
    return copy;
}

QByteArray sealCopy(const QByteArray& jpeg, Provenance record)
{
    const MemorySource bytes(jpeg);
    // The copy without its record is the encoder's output itself.
    record.copyHash = hashBytes(bytes, 0);
    record.copyData = hashBytes(bytes, readJpegMarkers(bytes, MarkerDepth::Headers).firstScanAt);
    return withComment(jpeg, record.toComment());
}

CopyCheck checkCopy(const QString& sourcePath, const QString& name, const platform::Attributes& source,
                    const QString& copyPath, const FitRequest& request)
{
    CopyCheck check;
    // Links are not followed, so a link at the name is seen as a link.
    const FsResult<platform::Attributes> looked = platform::attributes(copyPath, false);
    check.existing = looked.value;
    // A missing name is no error; it leaves the state Missing.
    if (looked.error && looked.error.kind() != FsError::Kind::NotFound) {
        check.error = looked.error;
        return check;
    }
    // Nothing at all, or a real folder, leaves the state Missing; a link to a folder falls through
    // to NotOurs.
    if (check.existing.kind == platform::Kind::Missing || (check.existing.kind == platform::Kind::Folder && !check.existing.link))
        return check;
    // A link, a pipe or a device at the name is no copy Brevora made.
    check.state = CopyState::NotOurs;
    if (check.existing.kind != platform::Kind::File || check.existing.link)
        return check;
    platform::InputFile file;
    if (file.open(copyPath))
        return check;  // what cannot be read cannot be shown to be ours
    const CopyFile copy = examineCopy(FileSource(file));
    check.record = copy.recordText;
    check.state = copy.state;
    // Only a copy still as made goes on to be compared with the source; Changed, Damaged and
    // NotOurs are final.
    if (copy.state != CopyState::Stale)
        return check;
    platform::InputFile original;
    // When the source cannot be opened or its header read, the copy stays Stale.
    if (original.open(sourcePath))
        return check;
    const FileSource originalBytes(original);
    const JpegFrame frame = readJpegMarkers(originalBytes, MarkerDepth::Headers);
    if (frame.problem)
        return check;
    check.original = {frame.width, frame.height};
    // The copy is UpToDate only when the record matches what this request would write and its
    // frame has exactly the fitted size.
    check.fitted = fittedCopySize(frame, request.copy.boxWidth, request.copy.boxHeight);
    Provenance wanted = provenanceFor(name, source, request.copy);
    wanted.originalHead = hashBytes(originalBytes, 0, frame.firstScanAt);
    wanted.marks = photoMarks(frame.exif);
    const Provenance& record = *copy.record;
    if (record.sameMaking(wanted) && !copy.frame.problem && copy.frame.width == check.fitted.width
        && copy.frame.height == check.fitted.height) {
        check.state = CopyState::UpToDate;
        return check;
    }
    // The original changed: whether it is still the same photograph is told
    // by its picture, when the record kept one.
    if (record.picture.known && record.name == wanted.name)
        wanted.picture = pictureMark(originalBytes, request.budget);
    // Otherwise the copy stays Stale and is replaced.
    if (record.otherPhotograph(wanted))
        check.state = CopyState::OtherPhotograph;
    return check;
}

Provenance provenanceFor(const QString& name, const platform::Attributes& source, const CopySpec& copy)
{
    Provenance record;
    // The name is stored as its platform bytes, which toComment writes as the source key.
    record.name = platform::encodeName(name);
    record.size = source.size;
    record.modified = source.modified;
    record.boxWidth = copy.boxWidth;
    record.boxHeight = copy.boxHeight;
    record.preset = presetName(copy.preset);
    // Maps the metadata choice to the words fromComment stores as they are; any value other than
    // All or NoLocation gives "picture-only".
    record.metadata = copy.metadata == CopyMetadata::All ? "all"
        : copy.metadata == CopyMetadata::NoLocation      ? "no-location"
                                                            : "picture-only";
    return record;
}

Outcome copyOutcome(CopyState state)
{
    switch (state) {
    // Missing and Stale both lead to writing the copy.
    case CopyState::Missing:
    case CopyState::Stale: return Outcome::Written;
    case CopyState::Damaged: return Outcome::RemadeDamaged;
    case CopyState::UpToDate: return Outcome::UpToDate;
    case CopyState::NotOurs: return Outcome::KeptNotOurs;
    case CopyState::Changed: return Outcome::KeptChanged;
    case CopyState::OtherPhotograph: return Outcome::KeptOtherPhotograph;
    }
    // Reached only for a value outside the listed states.
    return Outcome::Written;
}

}  // namespace brevora
