#pragma once

#include <QDateTime>
#include <QString>

namespace brevora {

/// Largest box side accepted; typed values beyond it are held at it.
inline constexpr int kMaxBoxSide = 32767;

/// The number at the start of a text, after every blank, tab and line feed is
/// removed: sign, digits, "." decimals, E or D exponent, or &H hex / &O octal.
/// Reading stops at the first character that cannot continue; no number gives 0.
double numberValue(const QString& text);

/// A fit-box side from a typed text: the number value rounded half to even,
/// held within 0..kMaxBoxSide so it can never wrap.
int boxSide(const QString& text);

/// A number as decimal text with a blank in the sign place when not negative.
QString signedText(double value);
QString signedText(int value);

/// The estimate from count: seconds for a number of images at a time per
/// image, with the 4 seconds every estimate carries.
double estimateFromCount(int images, double perImage);

/// A stored time per image (hundredths of a second, as text) as seconds; a
/// text that gives no usable positive time gives the 0.75 s default.
double storedPerImageSeconds(const QString& stored);

/// Seconds from one moment to another.
double elapsedSeconds(const QDateTime& from, const QDateTime& to);

/// Whether the run handles a file of this name as a JPEG: its last four
/// characters, lower-cased, are ".jpg" or "jpeg". The scan counts by it too.
bool isJpegName(const QString& fileName);

/// The system clock, injectable so tests can move time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

/// The real clock.
class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
};

}  // namespace brevora
