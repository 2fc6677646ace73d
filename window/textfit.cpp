#include "textfit.h"

#include <QComboBox>
#include <QDir>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <algorithm>

namespace brevora {

namespace {

constexpr double kSizeStep = 0.25;
constexpr int kSpacingStep = 1;
constexpr int kTightestSpacing = 94;
// QLineEdit keeps this many pixels free on each side of its text.
constexpr int kLineEditMargin = 2;
// The frame of a push button as the window was designed: inside it, the
// caption's room, whatever margin a style would keep.
constexpr int kButtonFrame = 2;

}  // namespace

QStringList preferredFamilies()
{
    return {QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Arial"),
            QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"), QStringLiteral("DejaVu Sans"),
            // Windows' own interface faces, wider still: a Windows without
            // the faces above has one of these, and so has Wine.
            QStringLiteral("Segoe UI"), QStringLiteral("Tahoma")};
}

QString chooseFamily(const QStringList& installed, const QString& systemFace)
{
    // Exact names only: an alias could stand for any face at all.
    for (const QString& family : preferredFamilies()) {
        if (installed.contains(family))
            return family;
    }
    return systemFace;
}

QString windowFamily()
{
    return chooseFamily(QFontDatabase::families(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
}

QString narrowFamily()
{
    const QStringList known = QFontDatabase::families();
    for (const QString& family : {QStringLiteral("Arial Narrow"), QStringLiteral("Liberation Sans Narrow")}) {
        if (known.contains(family))
            return family;
    }
    return {};
}

int loadShippedFaces(const QString& folder)
{
    int loaded = 0;
    const QDir faces(folder);
    for (const QString& name : faces.entryList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name)) {
        if (QFontDatabase::addApplicationFont(faces.filePath(name)) >= 0)
            ++loaded;
    }
    return loaded;
}

QFont windowFont(double points, bool bold)
{
    QFont font(windowFamily());
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    font.setItalic(bold);
    // The face's own widths, not widths rounded to whole pixels per letter:
    // Windows rounds by default and Linux mostly does not, so a caption
    // that fits on one would shrink on the other.
    font.setHintingPreference(QFont::PreferVerticalHinting);
    return font;
}

QRect captionArea(const QWidget* control)
{
    if (const auto* label = qobject_cast<const QLabel*>(control)) {
        const int margin = label->margin();
        return label->contentsRect().adjusted(margin, margin, -margin, -margin);
    }
    if (qobject_cast<const QPushButton*>(control))
        return control->rect().adjusted(kButtonFrame, kButtonFrame, -kButtonFrame, -kButtonFrame);
    if (const auto* list = qobject_cast<const QComboBox*>(control)) {
        QStyleOptionComboBox option;
        option.initFrom(list);
        option.editable = list->isEditable();
        const QRect field = list->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                          QStyle::SC_ComboBoxEditField, list);
        return field.adjusted(kLineEditMargin, 0, -kLineEditMargin, 0);
    }
    return control->rect();
}

QSize captionRoom(const QWidget* control)
{
    return captionArea(control).size();
}

bool textsFit(const QFont& font, const QStringList& texts, QSize room, bool wrap)
{
    const QFontMetrics metrics(font);
    return std::all_of(texts.begin(), texts.end(), [&](const QString& text) {
        if (wrap) {
            const QRect needed = metrics.boundingRect(QRect(QPoint(), room), Qt::TextWordWrap, text);
            return needed.width() <= room.width() && needed.height() <= room.height();
        }
        return metrics.horizontalAdvance(text) <= room.width() && metrics.height() <= room.height();
    });
}

QFont fittedFont(QFont font, const QStringList& texts, QSize room, bool wrap)
{
    return fittedFont(std::move(font), QList<TextRoom>{{texts, room, wrap}});
}

QFont fittedFont(QFont font, const QList<TextRoom>& rooms)
{
    const auto fits = [&] {
        return std::all_of(rooms.begin(), rooms.end(),
                           [&](const TextRoom& r) { return textsFit(font, r.texts, r.room, r.wrap); });
    };
    if (fits())
        return font;
    // A narrower face keeps the size; only where even that is too wide does
    // the text get smaller, and never below what reads easily.
    const QString narrow = narrowFamily();
    if (!narrow.isEmpty() && font.family() != narrow) {
        font.setFamily(narrow);
        if (fits())
            return font;
    }
    while (!fits() && font.pointSizeF() - kSizeStep >= kReadablePoints)
        font.setPointSizeF(font.pointSizeF() - kSizeStep);
    // At the floor, the letters may close up a little, no more.
    for (int spacing = 100 - kSpacingStep; !fits() && spacing >= kTightestSpacing; spacing -= kSpacingStep)
        font.setLetterSpacing(QFont::PercentageSpacing, spacing);
    return font;
}

}  // namespace brevora
