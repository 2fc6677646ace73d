#pragma once

#include <QFont>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

class QComboBox;
class QWidget;

namespace brevora {

/// The faces tried for the window's text, nearest to the designed look first:
/// the Windows face, then faces with the same widths as Arial, then wide ones,
/// then Windows' interface faces.
QStringList preferredFamilies();

/// The first of preferredFamilies() among the installed faces, else the
/// system's own face.
QString chooseFamily(const QStringList& installed, const QString& systemFace);

/// chooseFamily() over the faces this system has.
QString windowFamily();

/// A narrower face with the same look, for captions too wide for their room
/// in windowFamily(); empty when the system has none.
QString narrowFamily();
/// Adds the faces in `folder` to the program's own: the Windows packages
/// carry the narrow face there, which Windows lacks, so both systems draw
/// the same window. Gives how many files were loaded; a missing folder
/// loads none.
int loadShippedFaces(const QString& folder);

/// The smallest size any caption is set in: still easy to read.
inline constexpr double kReadablePoints = 7.0;

/// The window's face at a size, measured and drawn at the face's own widths
/// on every system; bold faces are italic too, as designed.
QFont windowFont(double points, bool bold = false);

/// Where a label or push button draws its caption (a push button's place
/// is the same on every style); for an editable drop-down list, its text
/// field.
QRect captionArea(const QWidget* control);
/// The size of captionArea(): the room the caption is fitted to.
QSize captionRoom(const QWidget* control);

/// Whether every text fits the room in one line, or wrapped when asked.
bool textsFit(const QFont& font, const QStringList& texts, QSize room, bool wrap = false);

/// Texts that must fit one room.
struct TextRoom {
    QStringList texts;
    QSize room;
    bool wrap = false;
};

/// The font as it is when every text fits the room; else the narrower face
/// at the same size, then smaller, until they do, never below
/// kReadablePoints; at that size the letters close up a little at most.
QFont fittedFont(QFont font, const QStringList& texts, QSize room, bool wrap = false);
/// The one font in which every text fits its room, found the same way, so
/// that captions of one kind share one face and size.
QFont fittedFont(QFont font, const QList<TextRoom>& rooms);

}  // namespace brevora
