#pragma once

#include <QFont>
#include <QSize>
#include <QString>
#include <QStringList>

class QComboBox;
class QWidget;

namespace brevora {

/// The faces tried for the window's text, nearest to the designed look first:
/// the Windows face, then faces with the same widths as Arial, then wide ones.
QStringList preferredFamilies();

/// The first of preferredFamilies() that the system has, else its own sans
/// face.
QString windowFamily();

/// The window's face at a size; bold faces are italic too, as designed.
QFont windowFont(double points, bool bold = false);

/// The room a label or push button gives its caption; for an editable
/// drop-down list, the room of its text field.
QSize captionRoom(const QWidget* control);

/// Whether every text fits the room in one line, or wrapped when asked.
bool textsFit(const QFont& font, const QStringList& texts, QSize room, bool wrap = false);

/// The font as it is when every text fits the room; else smaller, then
/// narrower, until they do (never below a readable floor).
QFont fittedFont(QFont font, const QStringList& texts, QSize room, bool wrap = false);

}  // namespace brevora
