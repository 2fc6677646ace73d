/*
 * Tests the main window and the text fitting behind its captions, through the WindowTest fixture,
 * whose open() builds a window from the settings stored beforehand and whose child() finds a
 * control by object name. The tests cover which controls show at start, where they sit, how the
 * window sizes, how the drive lists are coloured in each installed style, which language the
 * window speaks, the focus order, and how the engine's Control calls reach the widgets. Caption
 * tests measure each text against captionRoom() with textsFit() and fittedFont(); the fitting
 * falls back to the narrow face before it shrinks the size. The German fixture keeps its catalogue
 * for the window's whole life and puts back any style a test set. The quality list, the real
 * message box and the loading of shipped font files are tested last.
 */
#include <QAbstractItemView>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include "foldermodel.h"
#include "folderlist.h"
#include "qtdialogs.h"
#include "textfit.h"
#include "translations.h"
#include "windowfixture.h"

namespace brevora {
namespace {

using testing::WindowTest;

using MainWindowTest = WindowTest;

// isHidden() reads each control's own hidden flag, so the two lists hold whether or not the window
// has been painted yet: the run's counters, clock and progress controls start hidden, and the
// setup controls start shown.
TEST_F(MainWindowTest, OpensWithOnlyTheStartControlsShown)
{
    open();
    const char* shown[] = {"LabelControl", "Label2", "Label1", "Label5", "Label3", "ScanButton", "ExitButton",
                           "Label18", "SourceDrive", "TargetDrive", "SourceDirectory", "TargetDirectory",
                           "StatusLabel", "Command1", "IWidth", "Command2", "IHeight", "Command3", "QualityCombo",
                           "ListAtoB", "DispFileName"};
    const char* hidden[] = {"BuildButton", "EstimatedTimesLabel", "ImagesLabel", "ClockUnitsLabel", "LeftToProcessLabel", "DispFCLeft",
                            "DispTimeLeft", "TotalLabel", "DispFCTot", "DispTimeTot", "ProgressBar1",
                            "ZeroPercentLabel", "PCLeft", "PercentSignLabel", "HundredPercentLabel"};
    for (const char* name : shown)
        EXPECT_FALSE(child(name)->isHidden()) << name;
    for (const char* name : hidden)
        EXPECT_TRUE(child(name)->isHidden()) << name;
    EXPECT_EQ(window->windowTitle(), "Brevora");
    EXPECT_TRUE(window->windowIcon().availableSizes().contains(QSize(256, 256)));
    // The window opens at exactly the designed size; the size test below returns to this size
    // last.
    EXPECT_EQ(window->size(), QSize(1016, 656));
    EXPECT_EQ(child<QLabel>("StatusLabel")->text(), "Setup");
    EXPECT_EQ(child<QLabel>("DispFileName")->text(), "");
}

TEST_F(MainWindowTest, TheIconComesInEverySizeTheDesktopAsksFor)
{
    open();
    const QList<QSize> sizes = window->windowIcon().availableSizes();
    // Each side is checked on its own, so a failure names the missing size.
    for (const int side : {16, 24, 32, 48, 64, 128, 256})
        EXPECT_TRUE(sizes.contains(QSize(side, side))) << side;
}

#ifdef _WIN32
TEST_F(MainWindowTest, TheIconIsTheProgramFilesOwnResource)
{
    open();
    for (const int side : {16, 32, 256}) {
        // The resource named IDI_ICON1 is loaded from the program's own module at each size. Both
        // images are converted to ARGB32 so that the comparison is pixel by pixel whatever format
        // each came in, and the image is taken from the handle before the handle is destroyed.
        const auto handle = static_cast<HICON>(
            LoadImageW(GetModuleHandleW(nullptr), L"IDI_ICON1", IMAGE_ICON, side, side, LR_DEFAULTCOLOR));
        ASSERT_NE(handle, nullptr) << side;
        const QImage resource = QImage::fromHICON(handle).convertToFormat(QImage::Format_ARGB32);
        DestroyIcon(handle);
        EXPECT_EQ(resource.size(), QSize(side, side));
        const QImage shown = window->windowIcon().pixmap(QSize(side, side), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(shown, resource) << side;
    }
}
#endif

// One control's expected geometry, caption and text colour; an invalid QColor() means the colour
// is not checked, as for the buttons and the list.
struct PlaceCase {
    const char* name;
    QRect rect;
    const char* text;
    QColor colour;
};

class ControlPlace : public WindowTest, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(ControlPlace, HasItsPlaceCaptionAndColour)
{
    open();
    QWidget* w = child(GetParam().name);
    EXPECT_EQ(w->geometry(), GetParam().rect);
    // The caption is compared only for labels and push buttons, so the list's empty text in the
    // table is never used.
    if (auto* label = qobject_cast<QLabel*>(w)) {
        EXPECT_EQ(label->text(), GetParam().text);
    }
    if (auto* button = qobject_cast<QPushButton*>(w)) {
        EXPECT_EQ(button->text(), GetParam().text);
    }
    if (GetParam().colour.isValid()) {
        EXPECT_EQ(w->palette().color(QPalette::WindowText), GetParam().colour);
    }
}

INSTANTIATE_TEST_SUITE_P(Controls, ControlPlace, ::testing::Values(
    PlaceCase{"LabelControl", QRect(16, 0, 161, 17), "Step 1 - Select Source Folder", QColor(255, 255, 0)},
    PlaceCase{"Label5", QRect(592, 0, 145, 17), "Step4 - Hit SCAN Button. ", QColor(255, 255, 0)},
    PlaceCase{"ScanButton", QRect(608, 24, 89, 25), "SCAN", QColor()},
    PlaceCase{"BuildButton", QRect(800, 24, 89, 25), "CREATE", QColor()},
    PlaceCase{"StatusLabel", QRect(512, 64, 409, 25), "Setup", QColor(255, 255, 255)},
    PlaceCase{"PCLeft", QRect(640, 232, 73, 25), "0", QColor(255, 128, 0)},
    PlaceCase{"HundredPercentLabel", QRect(896, 232, 25, 17), "100%", QColor(0, 255, 255)},
    PlaceCase{"ListAtoB", QRect(16, 272, 961, 277), "", QColor()}),
    testing::CaseName());

// The maximum must exceed the design size and the minimum must not, so the window can be dragged
// both ways; the controls are placed, not stretched, so the list and EXIT keep the geometry they
// had at the design size.
TEST_F(MainWindowTest, IsSizableAndTheControlsKeepTheirPlaces)
{
    open();
    EXPECT_LE(window->minimumWidth(), 1016);
    EXPECT_LE(window->minimumHeight(), 656);
    EXPECT_GT(window->maximumWidth(), 1016);
    EXPECT_GT(window->maximumHeight(), 656);
    const QRect list = child("ListAtoB")->geometry();
    const QRect exit = child("ExitButton")->geometry();
    // The last size is the design size, so the window is left as it opened.
    for (const QSize size : {QSize(1400, 900), window->minimumSize(), QSize(1016, 656)}) {
        window->resize(size);
        QApplication::processEvents();
        EXPECT_EQ(window->size(), size);
        EXPECT_EQ(child("ListAtoB")->geometry(), list) << size.width();
        EXPECT_EQ(child("ExitButton")->geometry(), exit) << size.width();
    }
}

// At its smallest the window still holds every control whole, those shown
// only during a run too; one pixel less either way and one would be cut.
TEST_F(MainWindowTest, AtItsSmallestEveryControlIsWholeInside)
{
    open();
    // 480x320 is below the minimum, so the window stops at its minimum size, which the next line
    // checks.
    window->resize(480, 320);
    QApplication::processEvents();
    EXPECT_EQ(window->size(), window->minimumSize());
    QRect all;
    // Only the window's direct children are taken, which are its controls; their union is the area
    // that the minimum size must cover.
    for (const QWidget* w : window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        EXPECT_TRUE(window->rect().contains(w->geometry())) << w->objectName().toStdString();
        all |= w->geometry();
    }
    // These are looked up by name, so they are checked even if one is not a direct child of the
    // window.
    for (const char* name : {"ScanButton", "ExitButton", "ListAtoB", "CopyMetadata", "HundredPercentLabel"})
        EXPECT_TRUE(window->rect().contains(child(name)->geometry())) << name;
    // The margin the design leaves on the left, and no more.
    const int margin = child("LabelControl")->x();
    // right() is the last pixel column, so one is added to get a width. For example, with
    // LabelControl at x = 16 and the controls ending at column 983, the minimum width must be 983
    // + 1 + 16 = 1000. The same left margin is kept below the controls.
    EXPECT_EQ(window->minimumWidth(), all.right() + 1 + margin);
    EXPECT_EQ(window->minimumHeight(), all.bottom() + 1 + margin);
}

// A remembered folder below the tree's first screen is in view once the
// folders above it are read, in the window as it opens.
TEST_F(MainWindowTest, ARememberedFolderBelowTheFirstScreenIsInView)
{
    // Forty folders s00 to s39, zero-padded by arg(i, 2, 10, '0'), sort before zz, so the
    // remembered zz/2019 lies below the first screen of the tree.
    for (int i = 0; i < 40; ++i)
        testing::makePath(tree.path(QString("s%1").arg(i, 2, 10, QLatin1Char('0'))));
    testing::makePath(tree.path("zz/2019"));
    store("Source", tree.path("zz/2019"));
    open();
    auto* source = child<FolderList>("SourceDirectory");
    // revealing() stays true while the folders above the remembered one are still being read; the
    // view can only be scrolled to it after that, and the wait gives up after 30 seconds.
    ASSERT_TRUE(testing::waitUntil([&] { return !source->revealing(); }, std::chrono::seconds(30)));
    QApplication::processEvents();
    EXPECT_EQ(source->folders()->path(source->currentIndex()), tree.path("zz/2019"));
    EXPECT_TRUE(source->selectionModel()->isSelected(source->currentIndex()));
    // The row must lie inside the viewport, and the scroll bar must have moved off the top to get
    // it there.
    const QRect shown = source->visualRect(source->currentIndex());
    EXPECT_GE(shown.top(), 0);
    EXPECT_LE(shown.bottom(), source->viewport()->height());
    EXPECT_GT(source->verticalScrollBar()->value(), 0);
}

/// How much of what a widget draws, a frame's width in from its edges and
/// across the left `part` of its width, is black and how much the drive
/// lists' pink.
struct Inks {
    int black = 0;
    int pink = 0;
    int all = 0;
};

// The widget is grabbed, so this works without it being on screen. Three pixels on each edge are
// skipped to leave out the frame. Only exact black and exact (255, 192, 255) are counted, so
// anti-aliased letter edges count only towards all.
Inks inksOf(QWidget* w, double part)
{
    const QImage drawn = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    Inks inks;
    for (int y = 3; y < drawn.height() - 3; ++y) {
        for (int x = 3; x < drawn.width() * part; ++x) {
            const QColor c = drawn.pixelColor(x, y);
            ++inks.all;
            inks.black += c == Qt::black;
            inks.pink += c == QColor(255, 192, 255);
        }
    }
    return inks;
}

// Pink on black whatever the style draws with, closed and open: Windows'
// own style draws a drop-down in the theme's colours unless a style sheet
// says otherwise, which made the drive names look disabled.
TEST_F(MainWindowTest, DriveListsArePinkOnBlackInEveryStyle)
{
    open();
    const QStringList keys = QStyleFactory::keys();
#ifdef _WIN32
    // The style a Windows user meets, or this proves nothing there.
    ASSERT_TRUE(keys.contains(QStringLiteral("windowsvista"), Qt::CaseInsensitive)) << keys.join(' ').toStdString();
#endif
    // A control combo box with only its palette set to black is drawn in the Windows style. If it
    // comes out mostly black, the theme is not drawing here and the loop below would prove nothing
    // about it, so the test stops.
    if (keys.contains(QStringLiteral("windowsvista"), Qt::CaseInsensitive)) {
        // Windows' style draws a box with the system's theme: a drop-down
        // with only a black palette comes out light, so the lists below meet
        // the drawing a Windows user sees.
        std::unique_ptr<QStyle> vista(QStyleFactory::create(QStringLiteral("windowsvista")));
        QComboBox plain(window.get());
        plain.setStyle(vista.get());
        QPalette black = plain.palette();
        for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
            black.setColor(role, Qt::black);
        plain.setPalette(black);
        plain.addItem(QStringLiteral("C:"));
        plain.setGeometry(child<QComboBox>("SourceDrive")->geometry());
        const Inks themed = inksOf(&plain, 0.5);
        ASSERT_LT(themed.black, themed.all / 2) << "the theme does not draw here";
    }
    // The style is owned by the unique_ptr and is deleted at the end of each pass over the keys,
    // so each combo box is given back the application's style (setStyle(nullptr)) before that
    // happens.
    for (const QString& key : keys) {
        std::unique_ptr<QStyle> style(QStyleFactory::create(key));
        for (const char* name : {"SourceDrive", "TargetDrive"}) {
            const std::string where = key.toStdString() + " " + name;
            auto* drives = child<QComboBox>(name);
            drives->setStyle(style.get());
            // The text field: the left half, inside the frame.
            const Inks closed = inksOf(drives, 0.5);
            EXPECT_GT(closed.black, closed.all / 2) << where << " closed";
            EXPECT_GT(closed.pink, 0) << where << " closed";

            // The open list, its rows unselected so that none is drawn in
            // the highlight's colours.
            drives->showPopup();
            QAbstractItemView* rows = drives->view();
            EXPECT_TRUE(rows->isVisible()) << where;
            // Clearing the selection and the current index keeps any row out of the highlight
            // colours, which would otherwise count as neither black nor pink.
            rows->selectionModel()->clear();
            rows->setCurrentIndex(QModelIndex());
            const Inks open = inksOf(rows->viewport(), 1.0);
            EXPECT_GT(open.black, open.all / 2) << where << " open";
            EXPECT_GT(open.pink, 0) << where << " open";
            drives->hidePopup();
            drives->setStyle(nullptr);
        }
    }
}

TEST_F(MainWindowTest, SpeaksGermanWithAGermanCatalogue)
{
    store("Source", tree.root());
    store("Target", tree.path("gone"));
    // The catalogue is in force while this object lives; it is a local of the test, so it would be
    // destroyed before the fixture's window, which is why the window is reset at the end.
    const Translations german(QLocale(QLocale::German, QLocale::Germany));
    ASSERT_TRUE(german.found());
    open();
    EXPECT_EQ(child<QLabel>("LabelControl")->text(), QStringLiteral("Schritt 1 – Quellordner wählen"));
    EXPECT_EQ(child<QPushButton>("ScanButton")->text(), QStringLiteral("PRÜFEN"));
    EXPECT_EQ(child<QLabel>("StatusLabel")->text(), QStringLiteral("Einrichtung"));
    EXPECT_EQ(child<QComboBox>("CopyMetadata")->currentText(), QStringLiteral("alle Metadaten"));
    // The fit box and the presets are names, not words: they stay.
    EXPECT_EQ(child<QComboBox>("QualityCombo")->currentText(), "PhotoShop 11");
    click("ScanButton");
    EXPECT_EQ(child<QListWidget>("ListAtoB")->item(0)->text(), QStringLiteral("1 Ordner gefunden"));
    click("BuildButton");
    // The stored target does not exist, so CREATE asks for a target folder instead of running, and
    // that is the only message.
    EXPECT_EQ(dialogs.messages, std::vector<QString>{QStringLiteral("Wählen Sie einen Zielordner")});
    // The catalogues leave after the window, as they do when the program
    // ends: never while its widgets may still ask for words.
    window.reset();
}

TEST_F(MainWindowTest, SpeaksEnglishWhereNoCatalogueIs)
{
    // Finnish has no catalogue, so found() is false and the captions stay English.
    const Translations finnish(QLocale(QLocale::Finnish, QLocale::Finland));
    EXPECT_FALSE(finnish.found());
    open();
    EXPECT_EQ(child<QPushButton>("ScanButton")->text(), "SCAN");
}

TEST_F(MainWindowTest, FocusMovesInTheDesignedOrder)
{
    open();
    const QStringList expected{"ListAtoB", "SourceDrive", "SourceDirectory", "ExitButton", "ScanButton",
                               "TargetDrive", "TargetDirectory", "BuildButton", "Command1", "Command2",
                               "IWidth", "IHeight", "Command3", "QualityCombo", "CopyMetadata"};
    QStringList order;
    QWidget* w = child("ListAtoB");
    // The focus chain is circular, so the walk ends when it comes back to ListAtoB. Only named
    // direct children that take Tab focus are kept, which leaves out the window itself and any
    // inner widgets.
    do {
        if (w->focusPolicy() & Qt::TabFocus && !w->objectName().isEmpty() && w->parentWidget() == window.get())
            order << w->objectName();
        w = w->nextInFocusChain();
    } while (w != child("ListAtoB"));
    EXPECT_EQ(order, expected);
    // Label18 is a caption and must never take focus.
    EXPECT_EQ(child("Label18")->focusPolicy(), Qt::NoFocus);
}

TEST_F(MainWindowTest, WhatTheEngineWritesTheWidgetsShow)
{
    // The Control calls are what the engine uses; each one is checked on the Qt widget it drives.
    // textColour() gives back the colour that was set.
    MainWindow& w = open();
    w.setText(Control::DispTimeTot, "1:02:05");
    w.setShown(Control::DispTimeTot, true);
    w.setTextColour(Control::StatusLabel, {0, 255, 0});
    w.setValue(Control::ProgressBar1, 42);
    w.addItems(Control::ListAtoB, {"1 Directories Found"});
    EXPECT_EQ(child<QLabel>("DispTimeTot")->text(), "1:02:05");
    EXPECT_FALSE(child("DispTimeTot")->isHidden());
    EXPECT_EQ(child("StatusLabel")->palette().color(QPalette::WindowText), QColor(0, 255, 0));
    EXPECT_EQ(w.textColour(Control::StatusLabel), (Rgb{0, 255, 0}));
    EXPECT_EQ(child<QProgressBar>("ProgressBar1")->value(), 42);
    EXPECT_EQ(child<QListWidget>("ListAtoB")->item(0)->text(), "1 Directories Found");
}

// Everything is stored before open(), so the values come from the restore at start-up. The quality
// is not stored, so the combo box shows the default PhotoShop 11 out of its 4 presets, and the
// window's state agrees.
TEST_F(MainWindowTest, StartUpRestoresIntoTheWidgets)
{
    testing::makePath(tree.path("pics"));
    testing::makePath(tree.path("small"));
    store("Source", tree.path("pics"));
    store("Target", tree.path("small"));
    store("IWidth", "800");
    store("IHeight", "600");
    open();
    EXPECT_EQ(child<FolderList>("SourceDirectory")->path(), tree.path("pics"));
    EXPECT_EQ(child<FolderList>("TargetDirectory")->path(), tree.path("small"));
    EXPECT_EQ(child<QLineEdit>("IWidth")->text(), "800");
    EXPECT_EQ(child<QLineEdit>("IHeight")->text(), "600");
    EXPECT_EQ(child<QComboBox>("QualityCombo")->currentText(), "PhotoShop 11");
    EXPECT_EQ(child<QComboBox>("QualityCombo")->count(), 4);
    EXPECT_EQ(window->state().copy.preset, Preset::PhotoShop11);
    EXPECT_EQ(window->state().copy.boxWidth, 800);
    EXPECT_EQ(window->state().copy.boxHeight, 600);
}

// -- Every caption shows whole with the fonts this system has -----------------

struct CaptionCase {
    const char* name;
    const char* control;
    const char* text;
};

class CaptionFit : public WindowTest, public ::testing::WithParamInterface<CaptionCase> {};

// A word-wrapping label is measured as a wrapped block inside its room; any other caption is
// measured as one line of advance and height. A label's room must be its whole box, and no fitted
// font may drop below kReadablePoints.
TEST_P(CaptionFit, ShowsWholeInItsBox)
{
    open();
    QWidget* w = child(GetParam().control);
    const QSize room = captionRoom(w);
    const QFontMetrics metrics(w->font());
    const QString text = GetParam().text;
    const auto* label = qobject_cast<QLabel*>(w);
    if (label && label->wordWrap()) {
        const QRect needed = metrics.boundingRect(QRect(QPoint(), room), Qt::TextWordWrap, text);
        EXPECT_LE(needed.width(), room.width()) << w->font().toString().toStdString();
        EXPECT_LE(needed.height(), room.height()) << w->font().toString().toStdString();
    } else {
        EXPECT_LE(metrics.horizontalAdvance(text), room.width()) << w->font().toString().toStdString();
        EXPECT_LE(metrics.height(), room.height()) << w->font().toString().toStdString();
    }
    if (label) {
        EXPECT_EQ(room, w->size()) << "a label's text may use its whole box";
    }
    EXPECT_GE(w->font().pointSizeF(), kReadablePoints);
}

// The five step captions must have equal fonts, so fitting may not shrink one without the others.
TEST_F(MainWindowTest, TheStepCaptionsShareOneFaceAndSize)
{
    open();
    const QFont first = child("LabelControl")->font();
    for (const char* name : {"Label2", "Label1", "Label5", "Label3"})
        EXPECT_EQ(child(name)->font(), first) << name;
    EXPECT_GE(first.pointSizeF(), kReadablePoints);
}

INSTANTIATE_TEST_SUITE_P(Captions, CaptionFit, ::testing::Values(
    CaptionCase{"LabelControl", "LabelControl", "Step 1 - Select Source Folder"},
    CaptionCase{"Label2", "Label2", "Step2 - Select Target Folder"},
    CaptionCase{"Label1", "Label1", "Step3 - Select Width and Height"},
    CaptionCase{"Label5", "Label5", "Step4 - Hit SCAN Button. "},
    CaptionCase{"Label3", "Label3", "Step5 CREATE (Resized Images) or EXIT"},
    CaptionCase{"ScanButton", "ScanButton", "SCAN"},
    CaptionCase{"BuildButton", "BuildButton", "CREATE"},
    CaptionCase{"ExitButton", "ExitButton", "EXIT"},
    CaptionCase{"Label18", "Label18", "New Folder"},
    CaptionCase{"StatusLabel", "StatusLabel", "Setup"},
    CaptionCase{"StatusLabelRunning", "StatusLabel", "Processing - Please do not Interrupt the Process"},
    CaptionCase{"EstimatedTimesLabel", "EstimatedTimesLabel", "Estimated Times"},
    CaptionCase{"ImagesLabel", "ImagesLabel", "Images"},
    CaptionCase{"ClockUnitsLabel", "ClockUnitsLabel", "hrs:mins:secs"},
    CaptionCase{"LeftToProcessLabel", "LeftToProcessLabel", "Left to Process"},
    CaptionCase{"DispFCLeft", "DispFCLeft", "32767"},
    CaptionCase{"DispTimeLeft", "DispTimeLeft", "10:00:00"},
    CaptionCase{"DispTimeLeftShort", "DispTimeLeft", "<1 sec"},
    CaptionCase{"TotalLabel", "TotalLabel", "TOTAL"},
    CaptionCase{"DispFCTot", "DispFCTot", " 32767"},
    CaptionCase{"DispTimeTot", "DispTimeTot", "10:00:00"},
    CaptionCase{"Command1", "Command1", "Width"},
    CaptionCase{"Command2", "Command2", "Height"},
    CaptionCase{"Command3", "Command3", "Quality"},
    CaptionCase{"ZeroPercentLabel", "ZeroPercentLabel", "0%"},
    CaptionCase{"PCLeft", "PCLeft", " 100"},
    CaptionCase{"PercentSignLabel", "PercentSignLabel", "%"},
    CaptionCase{"HundredPercentLabel", "HundredPercentLabel", "100%"}),
    testing::CaseName());

// -- The German window: captions at their designed size where they fit ------

/// The German window over the system's style, or over one set for the test.
class GermanWindow : public WindowTest {
protected:
    // german is a member, so it is built before SetUp runs and therefore before open() builds the
    // window; the assertion stops the test if the German catalogue cannot be found.
    void SetUp() override { ASSERT_TRUE(german.found()); }
    void TearDown() override
    {
        // The base fixture's teardown runs before the earlier style returns; styleBefore is empty
        // when useStyle was never called.
        WindowTest::TearDown();
        if (!styleBefore.isEmpty())
            QApplication::setStyle(styleBefore);
    }
    /// The application's style until the test ends (it takes the style).
    void useStyle(QStyle* style)
    {
        // Only the name of the style is kept, because QApplication::setStyle takes ownership of
        // the new style, and the earlier style is made again from its name in TearDown.
        styleBefore = QApplication::style()->name();
        QApplication::setStyle(style);
    }

    const Translations german{QLocale(QLocale::German, QLocale::Germany)};
    QString styleBefore;
};

// The size each German caption was designed at; tooWide marks the one caption that does not fit
// even in the narrow face at that size.
struct DesignedCase {
    const char* name;
    const char* control;
    double points;  // as designed
    bool tooWide = false;  // even in the narrow face at that size
};

class GermanCaptions : public GermanWindow, public ::testing::WithParamInterface<DesignedCase> {};

// Each German caption fits its box at the size the window was designed
// with: nothing measures it wider than the face's own widths, nor its room
// smaller than the design's. One too wide even for the narrow face is set
// in that face at the largest size that fits, no smaller.
TEST_P(GermanCaptions, KeepTheirDesignedSize)
{
    open();
    QWidget* w = child(GetParam().control);
    const QFont font = w->font();
    // Every control in the table is a label or a push button, so the text comes from whichever
    // cast succeeds.
    const QString text = qobject_cast<QLabel*>(w) ? qobject_cast<QLabel*>(w)->text() : qobject_cast<QPushButton*>(w)->text();
    EXPECT_TRUE(textsFit(font, {text}, captionRoom(w))) << text.toStdString() << " in " << font.toString().toStdString();
    EXPECT_EQ(font.letterSpacing(), 0.0) << font.toString().toStdString();
    // A caption that fits must be exactly the designed size. One that is too wide must be in the
    // narrow face, be smaller than designed, and stop fitting a quarter of a point larger: for
    // example, fitted at 12.0 points, 12.25 must not fit.
    if (!GetParam().tooWide) {
        EXPECT_EQ(font.pointSizeF(), GetParam().points) << font.toString().toStdString();
        return;
    }
    EXPECT_EQ(font.family(), narrowFamily());
    EXPECT_LT(font.pointSizeF(), GetParam().points);
    QFont larger = font;
    larger.setPointSizeF(font.pointSizeF() + 0.25);
    EXPECT_FALSE(textsFit(larger, {text}, captionRoom(w))) << font.toString().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Designed, GermanCaptions, ::testing::Values(
    DesignedCase{"Step1", "LabelControl", 8.25},
    DesignedCase{"Step2", "Label2", 8.25},
    DesignedCase{"Step3", "Label1", 8.25},
    DesignedCase{"Step4", "Label5", 8.25},
    DesignedCase{"Step5", "Label3", 8.25},
    DesignedCase{"Scan", "ScanButton", 13.5},
    DesignedCase{"Create", "BuildButton", 13.5, true},
    DesignedCase{"Exit", "ExitButton", 13.5},
    DesignedCase{"Width", "Command1", 13.5},
    DesignedCase{"Height", "Command2", 13.5},
    DesignedCase{"Quality", "Command3", 13.5},
    DesignedCase{"Images", "ImagesLabel", 9.75},
    DesignedCase{"LeftToProcess", "LeftToProcessLabel", 9.75},
    DesignedCase{"Total", "TotalLabel", 9.75},
    DesignedCase{"Clock", "ClockUnitsLabel", 8.25}),
    testing::CaseName());

/// A style that keeps as wide a margin inside a push button as Windows'
/// themed style does, and notes where each button's caption is drawn.
class WideButtonMargins : public QProxyStyle {
public:
    WideButtonMargins() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    // The contents rect is inset by 4 on each side, 8 pixels in all, which is wider than Fusion's
    // own inset.
    QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override
    {
        if (element == SE_PushButtonContents)
            return option->rect.adjusted(4, 4, -4, -4);
        return QProxyStyle::subElementRect(element, option, widget);
    }
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        // Records where each named button's label is drawn; the map is mutable because drawControl
        // is const.
        if (element == CE_PushButtonLabel && widget)
            drawnAt[widget->objectName()] = option->rect;
        QProxyStyle::drawControl(element, option, painter, widget);
    }
    mutable QHash<QString, QRect> drawnAt;
};

// The room a style keeps inside a button is no reason to shrink its
// caption: it is drawn where it was fitted, at its designed size.
TEST_F(GermanWindow, ButtonCaptionsKeepTheirSizeWhateverMarginTheStyleKeeps)
{
    // The style passes to the application through useStyle; the raw pointer is kept only to read
    // drawnAt.
    auto* style = new WideButtonMargins;
    useStyle(style);
    open();
    for (const char* name : {"ScanButton", "ExitButton", "Command1", "Command2", "Command3"}) {
        auto* button = child<QPushButton>(name);
        EXPECT_EQ(button->font().pointSizeF(), 13.5) << name;
        // The old entry is removed and the button is grabbed, so the rectangle read back comes
        // from this paint. It must be the area the caption was fitted to, and the room must be the
        // button less 4 pixels each way, not less the style's 8.
        style->drawnAt.remove(name);
        button->grab();
        ASSERT_TRUE(style->drawnAt.contains(name)) << name;
        EXPECT_EQ(style->drawnAt.value(name), captionArea(button)) << name;
        EXPECT_EQ(captionRoom(button), button->size() - QSize(4, 4)) << name;
    }
}

// Every text of the window is measured at the face's own widths, on every
// system: Windows would otherwise round each letter to whole pixels, which
// makes a caption that fits on Linux too wide there.
TEST_F(GermanWindow, EveryCaptionIsMeasuredAtTheFacesOwnWidths)
{
    open();
    for (QWidget* w : window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Each control must use vertical-only hinting, so advances are not rounded to whole pixels
        // on any system.
        EXPECT_EQ(w->font().hintingPreference(), QFont::PreferVerticalHinting) << w->objectName().toStdString();
    }
}

TEST_F(MainWindowTest, QualityFieldAndOpenListShowWholePresetNames)
{
    open();
    auto* quality = child<QComboBox>("QualityCombo");
    const QSize field = captionRoom(quality);
    // Each preset name must fit the closed field at the field's font. Its font in the open list
    // must be the list view's own font, and the view's minimum width must take the widest name.
    for (int i = 0; i < quality->count(); ++i) {
        const QString name = quality->itemText(i);
        EXPECT_LE(QFontMetrics(quality->font()).horizontalAdvance(name), field.width()) << name.toStdString();
        const QFont listFont = quality->itemData(i, Qt::FontRole).value<QFont>();
        EXPECT_EQ(listFont, quality->view()->font());
        EXPECT_GE(quality->view()->minimumWidth(), QFontMetrics(listFont).horizontalAdvance(name)) << name.toStdString();
    }
    // Once shown, the viewport must be at least the column's size hint and strictly wider than
    // every name, so no row is cut off.
    quality->showPopup();
    const int open = quality->view()->viewport()->width();
    EXPECT_GE(open, quality->view()->sizeHintForColumn(0));
    for (int i = 0; i < quality->count(); ++i) {
        EXPECT_GT(open, QFontMetrics(quality->view()->font()).horizontalAdvance(quality->itemText(i)));
    }
    quality->hidePopup();
}

TEST(WindowFont, EveryPreferredFaceFoundFitsTheTimeLeftBox)
{
    int found = 0;
    // Preferred faces that are not installed are skipped. Each one that is installed, at 13.5
    // points bold italic, must be fitted into a 73x25 room for both extremes of the time-left text
    // without growing or going below the readable floor, either in its own face or in the narrow
    // one.
    for (const QString& family : preferredFamilies()) {
        if (!QFontDatabase::families().contains(family))
            continue;
        ++found;
        QFont font(family);
        font.setPointSizeF(13.5);
        font.setBold(true);
        font.setItalic(true);
        const QFont fitted = fittedFont(font, {"10:00:00", "<1 sec"}, QSize(73, 25));
        EXPECT_TRUE(textsFit(fitted, {"10:00:00", "<1 sec"}, QSize(73, 25))) << family.toStdString();
        EXPECT_LE(fitted.pointSizeF(), 13.5);
        EXPECT_GE(fitted.pointSizeF(), kReadablePoints);
        // The face itself, or the narrow one where it is too wide.
        EXPECT_TRUE(fitted.family() == family || fitted.family() == narrowFamily()) << fitted.family().toStdString();
    }
    // At least one preferred face must be present, or the loop above proved nothing; the message
    // lists what the system has.
    EXPECT_GT(found, 0) << "none of the preferred faces is installed; the system has: "
                        << QFontDatabase::families().join(", ").toStdString();
    EXPECT_EQ(windowFont(8.25).family(), windowFamily());
}

struct FamilyCase {
    const char* name;
    QStringList installed;
    const char* systemFace;
    const char* chosen;
};

class FamilyChoice : public ::testing::TestWithParam<FamilyCase> {};

// chooseFamily takes the installed families and the system's face. In the table, the designed face
// is chosen over the system's face when installed, and its named successor is taken next, then a
// listed metric equivalent. Otherwise the system's face is chosen, and so it is when nothing
// listed is installed.
TEST_P(FamilyChoice, IsTheNearestToTheDesignThatIsInstalled)
{
    EXPECT_EQ(chooseFamily(GetParam().installed, GetParam().systemFace), GetParam().chosen);
}

INSTANTIATE_TEST_SUITE_P(Systems, FamilyChoice, ::testing::Values(
    FamilyCase{"WindowsWithTheDesignedFace", {"Arial", "MS Sans Serif", "Segoe UI"}, "Segoe UI", "MS Sans Serif"},
    FamilyCase{"WindowsWithItsTrueTypeSuccessor", {"Segoe UI", "Microsoft Sans Serif", "Arial"}, "Segoe UI",
               "Microsoft Sans Serif"},
    FamilyCase{"DebianWithLiberation", {"DejaVu Sans", "Liberation Sans", "Liberation Sans Narrow"}, "DejaVu Sans",
               "Liberation Sans"},
    FamilyCase{"WindowsWithOnlyItsInterfaceFaces", {"Segoe UI", "Tahoma", "Consolas"}, "Segoe UI", "Segoe UI"},
    FamilyCase{"WineWithItsOwnFaces", {"Marlett", "Symbol", "Tahoma", "Wingdings"}, "Tahoma", "Tahoma"},
    FamilyCase{"AnAliasIsNotTheFace", {"Sans Serif", "Helvetica Neue"}, "Noto Sans", "Noto Sans"},
    FamilyCase{"NoneKnown", {}, "Noto Sans", "Noto Sans"}),
    testing::CaseName());

// -- Typing in the quality list ends on a preset, the one in force ------------

struct TypingCase {
    const char* name;
    const char* typed;
    bool enter;
    const char* shown;
    Preset quality;
    bool leave = false;  // the focus moves away afterwards
};

class QualityTyping : public WindowTest, public ::testing::WithParamInterface<TypingCase> {};

// The field is cleared, the text typed, and Enter or a synthesized focus-out follows as the case
// asks. The preset only changes when Enter is pressed on a name, and the shown text is checked
// only then, since without Enter the field still holds what was typed.
TEST_P(QualityTyping, ShownTextIsThePresetInForce)
{
    open();
    auto* quality = child<QComboBox>("QualityCombo");
    quality->lineEdit()->clear();
    QTest::keyClicks(quality->lineEdit(), GetParam().typed);
    if (GetParam().enter)
        QTest::keyClick(quality->lineEdit(), Qt::Key_Return);
    if (GetParam().leave) {
        QFocusEvent away(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(quality->lineEdit(), &away);
    }
    EXPECT_EQ(window->state().copy.preset, GetParam().quality);
    if (GetParam().enter) {
        EXPECT_EQ(quality->currentText(), GetParam().shown);
        EXPECT_EQ(quality->itemText(quality->currentIndex()), GetParam().shown);
    }
}

// "V" completes to the first preset it prefixes; a name typed in another case matches; a name that
// matches no preset returns to PhotoShop 11, the preset still in force.
INSTANTIATE_TEST_SUITE_P(Typed, QualityTyping, ::testing::Values(
    TypingCase{"FirstLetterCompletesAndPicks", "V", true, "Very Low Web", Preset::VeryLowWeb},
    TypingCase{"WholeNameInOtherCasePicks", "normal web", true, "Normal Web", Preset::NormalWeb},
    TypingCase{"UnknownTextReverts", "Medium", true, "PhotoShop 11", Preset::PhotoShop11},
    TypingCase{"TypingWithoutEnterChangesNothing", "Low", false, "", Preset::PhotoShop11},
    TypingCase{"LeavingTheFieldChangesNothing", "Low", false, "", Preset::PhotoShop11, true}),
    testing::CaseName());

TEST_F(MainWindowTest, RealMessageBoxHasTheTitleTextAndButtons)
{
    QtDialogs real(nullptr);
    bool appeared = false;
    // The zero-delay timer fires inside the message box's own event loop and clicks Yes, so
    // question() returns. If no box is found, the ASSERT leaves only the lambda and appeared stays
    // false, so the check after the call fails instead of the test hanging.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        appeared = true;
        EXPECT_EQ(box->windowTitle(), "Brevora");
        EXPECT_EQ(box->text(), "Is this a question?");
        EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
        box->button(QMessageBox::Yes)->click();
    });
    EXPECT_TRUE(real.question("Is this a question?"));
    EXPECT_TRUE(appeared);
}


TEST(TextFit, TheFacesShippedBesideTheProgramAreLoadedAndNothingElse)
{
#ifdef _WIN32
    // scripts/windows/test puts Debian's faces into the prefix's font folder.
    const QString narrow = QStringLiteral("C:/windows/Fonts/LiberationSansNarrow-Regular.ttf");
#else
    const QString narrow = QStringLiteral("/usr/share/fonts/truetype/liberation/LiberationSansNarrow-Regular.ttf");
#endif
    if (!QFile::exists(narrow))
        GTEST_SKIP() << "no Liberation Sans Narrow at " << narrow.toStdString();
    // The folder holds one real face, one file with a font name that is not a face, and one that
    // is not a font file, so exactly one face must load. A folder that does not exist loads none.
    QTemporaryDir folder;
    ASSERT_TRUE(QFile::copy(narrow, folder.filePath("LiberationSansNarrow-Regular.ttf")));
    QFile broken(folder.filePath("broken.ttf"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly) && broken.write("not a face") > 0);
    broken.close();
    QFile licence(folder.filePath("LICENCE.txt"));
    ASSERT_TRUE(licence.open(QIODevice::WriteOnly) && licence.write("GPL") > 0);
    licence.close();
    EXPECT_EQ(loadShippedFaces(folder.path()), 1);
    EXPECT_TRUE(QFontDatabase::families().contains("Liberation Sans Narrow"));
    EXPECT_EQ(loadShippedFaces(folder.filePath("missing")), 0);
    // The face's file goes with the folder: the other tests measure the
    // system's own.
    QFontDatabase::removeAllApplicationFonts();
}

TEST(TextFit, TheNarrowestRoomGetsTheNarrowFaceAtTheReadableSizeAndNoSmaller)
{
    // Nothing fits a room of one pixel: the narrow face, down to the floor.
    const QFont fitted = fittedFont(windowFont(8.25), {"hrs:mins:secs"}, QSize(1, 1));
    EXPECT_EQ(fitted.pointSizeF(), kReadablePoints);
    if (!narrowFamily().isEmpty()) {
        EXPECT_EQ(fitted.family(), narrowFamily());
    }
}

struct NarrowCase {
    const char* name;
    int widthPercent;  // of the text's width in the window's face
    bool narrowFace;
    bool smaller;
};

class TextFitSteps : public ::testing::TestWithParam<NarrowCase> {};

// The face changes before the size does: a caption a little too wide keeps
// its size in the narrow face; only one too wide even for that shrinks.
TEST_P(TextFitSteps, NarrowFaceFirstThenSmaller)
{
    // Without a narrow face the first step cannot happen, so the test is skipped.
    if (narrowFamily().isEmpty())
        GTEST_SKIP() << "no narrow face installed";
    const QFont font = windowFont(8.25);
    const QString text = QStringLiteral("Step5 CREATE (Resized Images) or EXIT");
    // The room is a percentage of the text's width in the window's face. For example, a text 200
    // pixels wide at 95% gets a room 190 wide, and the height allows 4 pixels beyond the line.
    const int width = QFontMetrics(font).horizontalAdvance(text) * GetParam().widthPercent / 100;
    const QSize room(width, QFontMetrics(font).height() + 4);
    const QFont fitted = fittedFont(font, {text}, room);
    EXPECT_EQ(fitted.family() == narrowFamily(), GetParam().narrowFace);
    EXPECT_EQ(fitted.pointSizeF() < 8.25, GetParam().smaller);
    EXPECT_TRUE(textsFit(fitted, {text}, room));
}

// At 100% the window's face fits as it is; at 95% the narrow face fits at the same size; at 76%
// even the narrow face must shrink.
INSTANTIATE_TEST_SUITE_P(Widths, TextFitSteps, ::testing::Values(
    NarrowCase{"Fits", 100, false, false},
    NarrowCase{"ALittleTooWide", 95, true, false},
    NarrowCase{"TooWideEvenNarrow", 76, true, true}),
    testing::CaseName());

}  // namespace
}  // namespace brevora
