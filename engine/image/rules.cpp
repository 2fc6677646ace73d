/*
 * Reads numbers from typed text under this program's rules and turns them into box sides, time
 * estimates and name checks. numberValue drops blanks, tabs and line feeds, then reads either an
 * &H/&O radix form or a signed decimal with an optional E or D exponent, which it hands to
 * std::from_chars. boxSide and storedPerImageSeconds hold its result within usable ranges.
 */
#include "image/rules.h"

#include <charconv>
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace brevora {

namespace {

bool isDigitOf(char c, int base)
{
    if (base == 16)
        return std::isxdigit(static_cast<unsigned char>(c)) != 0;
    // Bases up to 10 accept '0' to one below the base, so "&O19" stops at the 9 and gives 1.
    return c >= '0' && c < '0' + base;
}

double radixValue(const std::string& s, std::size_t from, int base)
{
    double value = 0;
    for (std::size_t i = from; i < s.size() && isDigitOf(s[i], base); ++i) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(s[i])));
        // Letters are lower-cased first, so "&H1F" gives 1*16+15 = 31; the double grows past any
        // integer range instead of wrapping.
        value = value * base + (c >= 'a' ? c - 'a' + 10 : c - '0');
    }
    return value;
}

std::size_t skipDigits(const std::string& s, std::size_t i)
{
    while (i < s.size() && isDigitOf(s[i], 10))
        ++i;
    return i;
}

}  // namespace

double numberValue(const QString& text)
{
    std::string s;
    s.reserve(static_cast<std::size_t>(text.size()));
    for (const QChar ch : text) {
        if (ch == u' ' || ch == u'\t' || ch == u'\n')
            continue;
        // Anything outside ASCII ends the number anyway.
        s.push_back(ch.unicode() < 128 ? static_cast<char>(ch.unicode()) : '\x7f');
    }

    if (s.size() >= 2 && s[0] == '&') {
        const char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(s[1])));
        if (kind == 'H')
            return radixValue(s, 2, 16);
        if (kind == 'O')
            return radixValue(s, 2, 8);
        // An '&' followed by anything else is no number and gives 0.
        return 0;
    }

    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    const std::size_t start = i;
    i = skipDigits(s, i);
    bool hasDigits = i > start;
    if (i < s.size() && s[i] == '.') {
        const std::size_t fraction = i + 1;
        const std::size_t end = skipDigits(s, fraction);
        // A point with no digits on either side is not taken, so "." gives 0, while "5." gives 5
        // and ".5" gives 0.5.
        if (end > fraction || hasDigits)
            i = end;
        hasDigits = hasDigits || end > fraction;
    }
    if (!hasDigits)
        return 0;

    // The sign stays out of the text and is applied at the end, because std::from_chars rejects a
    // leading '+'.
    std::string number = s.substr(start, i - start);
    if (i < s.size() && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
        std::size_t j = i + 1;
        // D counts as E, so "1.5D3" becomes "1.5e3", which is 1500; an exponent with no digits, as
        // in "2E", is dropped and the result is 2.
        std::string exponent = "e";
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            exponent.push_back(s[j++]);
        const std::size_t end = skipDigits(s, j);
        if (end > j)
            number += exponent + s.substr(j, end - j);
    }

    double value = 0;
    const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    (void)ptr;
    if (ec == std::errc::result_out_of_range) {
        // Too large gives infinity, too small gives zero.
        const bool tiny = number.find("e-") != std::string::npos;
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    return negative ? -value : value;
}

int boxSide(const QString& text)
{
    // In the default rounding mode "2.5" gives 2. Infinity from a huge exponent is held at
    // kMaxBoxSide, and its negative gives 0.
    const double value = std::nearbyint(numberValue(text));
    if (std::isnan(value) || value <= 0)
        return 0;
    if (value >= kMaxBoxSide)
        return kMaxBoxSide;
    return static_cast<int>(value);
}

QString signedText(double value)
{
    const QString digits = QString::number(value, 'g', 15);
    // Gives 15 significant digits: 0.5 gives " 0.5" and -2 gives "-2".
    return value < 0 ? digits : QLatin1Char(' ') + digits;
}

QString signedText(int value)
{
    return value < 0 ? QString::number(value) : QLatin1Char(' ') + QString::number(value);
}

double estimateFromCount(int images, double perImage)
{
    // For example, 10 images at 0.75 s give 11.5 s.
    return images * perImage + 4;
}

double storedPerImageSeconds(const QString& stored)
{
    const double seconds = numberValue(stored) / 100;
    // Negative, zero, infinite or absurd values would give clocks that mean
    // nothing; a year per image is beyond any real machine.
    constexpr double kDefault = 0.75;
    constexpr double kLongest = 365.0 * 24 * 3600;
    // Written as !(seconds > 0) so that a NaN also gets the default.
    if (!(seconds > 0) || !std::isfinite(seconds))
        return kDefault;
    return std::min(seconds, kLongest);
}

double elapsedSeconds(const QDateTime& from, const QDateTime& to)
{
    // Negative when `to` is earlier than `from`.
    return static_cast<double>(from.msecsTo(to)) / 1000.0;
}

bool isJpegName(const QString& fileName)
{
    const QString check = fileName.right(4).toLower();
    // "photo.JPEG" passes because its last four characters are "jpeg".
    return check == QLatin1String(".jpg") || check == QLatin1String("jpeg");
}

}  // namespace brevora
