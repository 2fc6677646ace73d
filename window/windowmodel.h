#pragma once

#include <QString>
#include <QStringList>

namespace brevora {

/// The controls of the main window whose properties the logic reads or writes.
enum class Control {
    SourceDirectory,
    TargetDirectory,
    SourceDrive,
    TargetDrive,
    IWidth,
    IHeight,
    QualityCombo,
    ListAtoB,
    ScanButton,
    BuildButton,
    ExitButton,
    StatusLabel,
    EstimatedTimesLabel,
    ImagesLabel,
    LeftToProcessLabel,
    ZeroPercentLabel,
    HundredPercentLabel,
    TotalLabel,
    ClockUnitsLabel,
    PercentSignLabel,
    DispFCTot,
    DispFCLeft,
    DispTimeTot,
    DispTimeLeft,
    PCLeft,
    DispFileName,
    ProgressBar1,
};

/// A colour as red, green and blue, 0 to 255 each.
struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

/// What the logic sees of the main window: control properties and the three
/// window operations. The Qt window implements it; tests use a recording fake.
class WindowModel {
public:
    virtual ~WindowModel() = default;

    /// Caption of a label or button, text of a field or the combo.
    virtual QString text(Control c) const = 0;
    virtual void setText(Control c, const QString& text) = 0;
    virtual bool isShown(Control c) const = 0;
    virtual void setShown(Control c, bool shown) = 0;
    virtual Rgb textColour(Control c) const = 0;
    virtual void setTextColour(Control c, Rgb colour) = 0;
    /// Current folder of a folder tree: no trailing separator except at a root.
    virtual QString path(Control c) const = 0;
    virtual void setPath(Control c, const QString& path) = 0;
    /// Selected entry of a drive list.
    virtual QString drive(Control c) const = 0;
    virtual void setDrive(Control c, const QString& drive) = 0;
    virtual QStringList items(Control c) const = 0;
    virtual void clearItems(Control c) = 0;
    virtual void addItems(Control c, const QStringList& items) = 0;
    /// Value of the progress bar, 0 to 100.
    virtual int value(Control c) const = 0;
    virtual void setValue(Control c, int value) = 0;

    /// Draws the window's current state at once without handling user input.
    virtual void repaintNow() = 0;
    virtual bool isMinimized() const = 0;
    /// Makes the window visible and brings it to the front.
    virtual void showAndActivate() = 0;
};

/// The questions the logic asks the user. Every box is titled "Brevora".
class Dialogs {
public:
    virtual ~Dialogs() = default;
    /// A message with an OK button.
    virtual void message(const QString& text) = 0;
    /// A question with Yes and No; true for Yes.
    virtual bool question(const QString& text) = 0;
    /// A one-line prompt with an empty default; empty text when cancelled.
    virtual QString prompt(const QString& text) = 0;
};

}  // namespace brevora
