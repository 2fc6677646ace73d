#include "imagefit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <FreeImage.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine.h"
#include "platform.h"

namespace brevora {

static_assert(kQualityPresets[0].flags == JPEG_QUALITYSUPERB);
static_assert(kQualityPresets[1].flags == JPEG_QUALITYGOOD);
static_assert(kQualityPresets[2].flags == JPEG_QUALITYAVERAGE);
static_assert(kQualityPresets[3].flags == JPEG_QUALITYBAD);

namespace {

struct BitmapRelease {
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};
/// Owns one library image; released when it goes out of scope.
using Bitmap = std::unique_ptr<FIBITMAP, BitmapRelease>;

struct MemoryRelease {
    void operator()(FIMEMORY* memory) const { FreeImage_CloseMemory(memory); }
};
using Memory = std::unique_ptr<FIMEMORY, MemoryRelease>;

// A decoded image is held at most this large; a header claiming more is
// refused rather than allowed to exhaust memory.
constexpr double kMaxImageBytes = 1024.0 * 1024 * 1024;
constexpr double kWorstBytesPerPixel = 4;

std::vector<QString>* g_messages = nullptr;

void collectMessage(FREE_IMAGE_FORMAT, const char* text)
{
    if (g_messages)
        g_messages->push_back(QString::fromLocal8Bit(text));
}

/// Collects the decoder's messages for the duration of one load.
class MessageCapture {
public:
    MessageCapture() { g_messages = &m_messages; }
    ~MessageCapture() { g_messages = nullptr; }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;
    const std::vector<QString>& messages() const { return m_messages; }

private:
    std::vector<QString> m_messages;
};

int exifOrientation(FIBITMAP* bitmap)
{
    FITAG* tag = nullptr;
    if (!FreeImage_GetMetadata(FIMD_EXIF_MAIN, bitmap, "Orientation", &tag) || !tag)
        return 1;
    if (FreeImage_GetTagType(tag) != FIDT_SHORT || FreeImage_GetTagCount(tag) < 1)
        return 1;
    return *static_cast<const WORD*>(FreeImage_GetTagValue(tag));
}

/// The size hint that makes the loader decode at 1/2, 1/4 or 1/8 scale while
/// keeping at least twice the fitted size for the final resampling.
int shrinkHint(int boxWidth, int boxHeight)
{
    const int hint = 2 * std::max(boxWidth, boxHeight);
    return hint <= 0x7FFF ? hint : 0;  // the hint lives in the upper 16 flag bits
}

/// The scale the loader picks for a hint, so the decoded size is known early.
int shrinkDenominator(int width, int height, int hint)
{
    if (hint <= 0)
        return 1;
    const double scale = static_cast<double>(std::max(width, height)) / hint;
    return scale >= 8 ? 8 : scale >= 4 ? 4 : scale >= 2 ? 2 : 1;
}

bool endsEarly(const QString& message)
{
    return message.contains(QLatin1String("premature end"), Qt::CaseInsensitive);
}

void copyColourProfile(FIBITMAP* from, FIBITMAP* to)
{
    const FIICCPROFILE* profile = FreeImage_GetICCProfile(from);
    if (profile && profile->data && profile->size > 0)
        FreeImage_CreateICCProfile(to, profile->data, profile->size);
}

}  // namespace

ImageLibrary::ImageLibrary()
{
    FreeImage_Initialise(FALSE);
    FreeImage_SetOutputMessage(collectMessage);
}

ImageLibrary::~ImageLibrary()
{
    FreeImage_DeInitialise();
}

FitSize fitIntoBox(int imageWidth, int imageHeight, int boxWidth, int boxHeight)
{
    const double imageRatio = static_cast<double>(imageWidth) / imageHeight;
    const double boxRatio = static_cast<double>(boxWidth) / boxHeight;
    if (imageRatio > boxRatio) {
        const double height = static_cast<double>(boxWidth) / imageWidth * imageHeight;
        return {boxWidth, static_cast<int>(std::nearbyint(height))};
    }
    const double width = static_cast<double>(boxHeight) / imageHeight * imageWidth;
    return {static_cast<int>(std::nearbyint(width)), boxHeight};
}

QString writeFileAtomically(const QString& fileName, const QByteArray& data)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        return QStringLiteral("could not be written (%1)").arg(file.errorString());
    return {};
}

void Engine::Load_Resize_and_Save_Image()
{
    State& s = m_state;
    ++s.FilesProcessed;
    s.ImageCheck = s.FileName.right(4).toLower();
    s.OldFileName = s.CurrentDir + s.FileName;
    if (!isJpegName(s.FileName)) {
        --s.FilesProcessed;
        return;
    }
    const QString problem = fitAndSave();
    if (!problem.isEmpty())
        recordFailure(s.OldFileName, problem);
}

QString Engine::fitAndSave()
{
    State& s = m_state;
    if (!s.NewDirectoryProblem.isEmpty())
        return s.NewDirectoryProblem;
    if (s.VIWidth <= 0 || s.VIHeight <= 0)
        return QStringLiteral("the width and height must be at least 1 pixel");
    if (!mayWrite(s.NewFileName))
        return QStringLiteral("refused: the copy would overwrite a source file");

    QFile source(s.OldFileName);
    if (!source.open(QIODevice::ReadOnly))
        return QStringLiteral("could not be read (%1)").arg(source.errorString());
    QByteArray bytes = source.readAll();
    source.close();
    // FreeImage reads from memory, so no file name has to survive a code page.
    Memory input(FreeImage_OpenMemory(reinterpret_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size())));

    Bitmap header;
    {
        MessageCapture capture;
        header.reset(FreeImage_LoadFromMemory(FIF_JPEG, input.get(), FIF_LOAD_NOPIXELS));
    }
    if (!header || FreeImage_GetWidth(header.get()) == 0 || FreeImage_GetHeight(header.get()) == 0)
        return QStringLiteral("not a readable JPEG");
    s.FWidth = static_cast<int>(FreeImage_GetWidth(header.get()));
    s.FHeight = static_cast<int>(FreeImage_GetHeight(header.get()));

    // A picture shown turned a quarter is fitted as it is shown.
    const int orientation = exifOrientation(header.get());
    header.reset();
    const bool quarterTurn = orientation >= 5 && orientation <= 8;
    const int boxWidth = quarterTurn ? s.VIHeight : s.VIWidth;
    const int boxHeight = quarterTurn ? s.VIWidth : s.VIHeight;
    const FitSize fit = fitIntoBox(s.FWidth, s.FHeight, boxWidth, boxHeight);
    s.NewWidth = fit.width;
    s.NewHeight = fit.height;
    if (s.NewWidth < 1 || s.NewHeight < 1)
        return QStringLiteral("too thin to fit the box");

    const int hint = shrinkHint(s.VIWidth, s.VIHeight);
    const int denominator = shrinkDenominator(s.FWidth, s.FHeight, hint);
    const double decodedBytes = std::ceil(static_cast<double>(s.FWidth) / denominator)
        * std::ceil(static_cast<double>(s.FHeight) / denominator) * kWorstBytesPerPixel;
    const double outputBytes = static_cast<double>(s.NewWidth) * s.NewHeight * kWorstBytesPerPixel;
    if (decodedBytes > kMaxImageBytes || outputBytes > kMaxImageBytes)
        return QStringLiteral("too large to resize");

    FreeImage_SeekMemory(input.get(), 0, SEEK_SET);
    Bitmap FreeImage1;
    std::vector<QString> messages;
    {
        MessageCapture capture;
        FreeImage1.reset(FreeImage_LoadFromMemory(FIF_JPEG, input.get(), JPEG_ACCURATE | (hint << 16)));
        messages = capture.messages();
    }
    if (!FreeImage1)
        return QStringLiteral("not a readable JPEG");
    for (const QString& message : messages) {
        if (endsEarly(message))
            return QStringLiteral("damaged: the picture data ends early");
    }
    for (const QString& message : messages)
        s.Warnings.push_back({s.OldFileName, message});

    Bitmap FreeImage2(FreeImage_Rescale(FreeImage1.get(), s.NewWidth, s.NewHeight, FILTER_BICUBIC));
    if (!FreeImage2)
        return QStringLiteral("could not be resized");
    copyColourProfile(FreeImage1.get(), FreeImage2.get());
    FreeImage1.reset();

    Memory output(FreeImage_OpenMemory());
    if (!FreeImage_SaveToMemory(FIF_JPEG, FreeImage2.get(), output.get(), s.ResizeQuality))
        return QStringLiteral("could not be encoded as JPEG");
    FreeImage2.reset();
    BYTE* data = nullptr;
    DWORD size = 0;
    FreeImage_AcquireMemory(output.get(), &data, &size);
    const QByteArray encoded = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    return m_writer(s.NewFileName, encoded);
}

bool Engine::mayWrite(const QString& fileName) const
{
    const State& s = m_state;
    if (s.GuardSource.isEmpty())
        return true;
    const QFileInfo file(fileName);
    QString real;
    if (file.exists())
        real = file.canonicalFilePath();
    else if (!file.isSymLink()) {
        const QString folder = file.absoluteDir().canonicalPath();
        real = folder.isEmpty() ? file.absoluteFilePath() : folder + u'/' + file.fileName();
    }
    if (real.isEmpty())
        return false;
    if (!platform::isInside(real, s.GuardSource))
        return true;
    return platform::isInside(s.GuardTarget, s.GuardSource) && platform::isInside(real, s.GuardTarget);
}

}  // namespace brevora
