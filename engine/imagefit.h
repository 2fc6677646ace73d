#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace brevora {

/// Holds the image library open for the program's life and routes its
/// decoder messages to the image being handled. Create one in main().
class ImageLibrary {
public:
    ImageLibrary();
    ~ImageLibrary();
    ImageLibrary(const ImageLibrary&) = delete;
    ImageLibrary& operator=(const ImageLibrary&) = delete;
};

/// A fitted output size.
struct FitSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const FitSize&, const FitSize&) = default;
};

/// Fits an image into a box keeping its proportions: the width side when the
/// image is relatively wider than the box (strictly), else the height side;
/// the other side is rounded half to even. Sides may come out 0.
FitSize fitIntoBox(int imageWidth, int imageHeight, int boxWidth, int boxHeight);

/// Writes finished JPEG data to a file; returns an empty text on success, or
/// why it failed. The default never leaves a partial file behind.
using ImageWriter = std::function<QString(const QString& fileName, const QByteArray& data)>;

/// The default writer: a temporary file renamed over the target on success.
QString writeFileAtomically(const QString& fileName, const QByteArray& data);

}  // namespace brevora
