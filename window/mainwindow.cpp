/*
 * Builds the main window from controls placed in twips, colours them, shrinks their captions to
 * fit, and routes their signals to `m_commands`. The constructor sets the order: the dialogs,
 * settings, presenter and commands are set up first, then the controls, then `Startup` restores
 * the stored form. The settings, presenter and commands reach the form only through the
 * `Control`-keyed accessors (`text`, `setPath`, `items`, `setValue` and the rest), which look each
 * widget up in `m_controls`. Closing during a scan or run asks the presenter to stop and ends the
 * program when the stop completes or after a grace period, whichever comes first.
 */
#include "mainwindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#ifdef BREVORA_SVG_ICON
#include <QSvgRenderer>
#endif
#include <QTimer>

#ifdef _WIN32
#include <windows.h>
#endif

#include "captionbutton.h"
#include "clickablelabel.h"
#include "drivelist.h"
#include "folderlist.h"
#include "platform/platform.h"
#include "qtdialogs.h"
#include "textfit.h"

namespace brevora {

namespace {

// Places are given in twips; 15 make one device-independent pixel.
constexpr int kTwipsPerPixel = 15;

// How long closing the window waits for the images being written before the
// program ends without them.
constexpr int kStopGraceMs = 3000;

// Each part is divided on its own with integer division, so fractions are dropped: 240 twips give
// 16 px and 2415 give 161. The designed size 15240 by 9840 becomes 1016 by 656 px.
QRect twips(int left, int top, int width, int height)
{
    return {left / kTwipsPerPixel, top / kTwipsPerPixel, width / kTwipsPerPixel, height / kTwipsPerPixel};
}

const QColor kYellow(255, 255, 0);
const QColor kPink(255, 192, 255);
const QColor kWhite(255, 255, 255);
const QColor kCyan(0, 255, 255);
const QColor kOrange(255, 128, 0);

enum class Face { Normal, Bold };

// Only this helper chooses the weight; the face and point size come from `windowFont`.
QFont fontOf(double points, Face face = Face::Normal)
{
    return windowFont(points, face == Face::Bold);
}

/// A caption as the presenter words it, in the user's language.
QString presenterWords(const char* text)
{
    // The context and the source text must match those the presenter translates with, or the
    // lookup finds no translation and the English text is used.
    return QCoreApplication::translate("brevora::Presenter", text);
}

/// Texts the engine later puts on a control, which must fit it as whole as
/// its first caption.
QStringList laterTexts(const QString& control)
{
    // Controls not named here get an empty list from `value`, so only their first caption counts
    // when they are fitted. Entries with a leading space make room for a wider number than the
    // bare digits need.
    const QHash<QString, QStringList> texts{
        {QStringLiteral("StatusLabel"), {presenterWords("Processing - Please do not Interrupt the Process"),
                                    presenterWords("Finished")}},
        {QStringLiteral("DispTimeLeft"), {QStringLiteral("10:00:00"), presenterWords("<1 sec")}},
        {QStringLiteral("DispTimeTot"), {QStringLiteral("10:00:00")}},
        {QStringLiteral("DispFCLeft"), {QStringLiteral("32767")}},
        {QStringLiteral("DispFCTot"), {QStringLiteral(" 32767")}},
        {QStringLiteral("PCLeft"), {QStringLiteral(" 100")}},
    };
    return texts.value(control);
}

// Sets the text and background roles that labels, fields and buttons each draw with.
// `setAutoFillBackground` makes widgets that paint no background of their own, such as `QLabel`,
// fill it.
void colour(QWidget* w, const QColor& text, const QColor& background = Qt::black)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::Base, background);
    p.setColor(QPalette::Button, background);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

/// Text on a background whatever the style: some styles (Windows' own)
/// draw a drop-down list in the system's colours and leave the palette
/// aside, so a style sheet says it too, for the open list as well.
void colourDropDown(QWidget* w, const QColor& text, const QColor& background = Qt::black)
{
    colour(w, text, background);
    const QString sheet = QStringLiteral(
        "QComboBox { color: %1; background-color: %2; border: 1px solid %3; padding: 0px 2px; }"
        "QComboBox QAbstractItemView { color: %1; background-color: %2; }");
    // The border uses a darker shade of the text colour, so the box shows against the black
    // background.
    w->setStyleSheet(sheet.arg(text.name(), background.name(), text.darker(160).name()));
}

QIcon programIcon()
{
#ifdef _WIN32
    // The program file's own icon resource, the picture Windows shows for
    // the file and in the Start menu: one source for both.
    QIcon icon;
    // `GetModuleHandleW(nullptr)` is the running program file. A size the resource lacks makes
    // `LoadImageW` return null and is skipped, so the icon holds only the sizes that loaded.
    const HINSTANCE program = GetModuleHandleW(nullptr);
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        const auto handle = static_cast<HICON>(LoadImageW(program, L"IDI_ICON1", IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
        if (!handle)
            continue;
        // `QImage::fromHICON` builds its own image from the icon, so the handle can be freed at
        // once.
        icon.addPixmap(QPixmap::fromImage(QImage::fromHICON(handle)));
        DestroyIcon(handle);
    }
    return icon;
#else
    // Drawn from the SVG at every size, so small icons are not scaled pixels.
    QSvgRenderer picture(QStringLiteral(":/icons/org.brevora.Brevora.svg"));
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        // A new pixmap's contents are undefined; without the fill the corners around the picture
        // would not be transparent.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        // The renderer scales the whole SVG to the pixmap's size, once for each size in the list.
        picture.render(&painter);
        // The painter must finish before the pixmap is handed to the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
#endif
}

}  // namespace

// `m_dialogs` binds to the given dialogs when there are any, and to `m_ownDialogs` otherwise, so
// `m_ownDialogs` must be initialised first. The commands also get a callback that refreshes the
// target folder list.
MainWindow::MainWindow(QSettings& store, Dialogs* dialogs, std::function<void()> exitProgram, QWidget* parent)
    : QWidget(parent)
    , m_ownDialogs(dialogs ? nullptr : std::make_unique<QtDialogs>(this))
    , m_dialogs(dialogs ? *dialogs : *m_ownDialogs)
    , m_store(store)
    , m_settings(m_store, m_state, *this)
    , m_presenter(m_state, *this, m_dialogs, m_settings, m_clock)
    , m_commands(m_presenter, m_state, *this, m_dialogs, std::move(exitProgram),
                 [this] { folderList(Control::TargetDirectory)->refresh(); })
{
    setWindowTitle(QStringLiteral("Brevora"));
    setWindowIcon(programIcon());
    // An ordinary sizable window: it opens at its designed size, and the
    // controls keep their places whatever size the user gives it.
    resize(twips(0, 0, 15240, 9840).size());
    setFont(fontOf(8.25));
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    // The order matters. The minimum size and the caption fitting measure controls that must
    // already exist. `Startup` fills the quality list and sets the folders, drives and size texts
    // in them. The metadata choice can only be restored after `buildMetadataChoice` has created
    // its combo.
    buildControls();
    setMinimumSize(roomForEveryControl());
    fitCaptions();
    connectCommands();
    setFocusOrder();
    Startup(m_state, *this, m_settings);
    restoreMetadataChoice();
    widget(Control::ListAtoB)->setFocus();
}

MainWindow::~MainWindow() = default;

// Each control gets an object name, because later steps (`fitCaptions`, `connectCommands`,
// `setFocusOrder`, `setInputsEnabled`) find controls by name. Controls built hidden are the run's
// counters and bar, which the engine shows later.
void MainWindow::buildControls()
{
    const auto place = [this](QWidget* w, const char* name, QRect rect, bool shown = true) {
        w->setObjectName(QLatin1String(name));
        w->setGeometry(rect);
        w->setVisible(shown);
        return w;
    };
    const auto label = [&](const char* name, const QString& text, QRect rect, const QColor& fg, QFont f,
                           bool shown = true, Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop) {
        auto* l = new QLabel(text, this);
        colour(l, fg);
        l->setFont(f);
        l->setAlignment(align);
        place(l, name, rect, shown);
        return l;
    };
    const auto button = [&](const char* name, const QString& text, QRect rect, bool shown = true) {
        auto* b = new CaptionButton(text, this);
        b->setFont(fontOf(13.5));
        b->setAutoDefault(false);
        place(b, name, rect, shown);
        return b;
    };
    const Qt::Alignment centred = Qt::AlignHCenter | Qt::AlignTop;

    label("LabelControl", tr("Step 1 - Select Source Folder"), twips(240, 0, 2415, 255), kYellow, fontOf(8.25));
    label("Label2", tr("Step2 - Select Target Folder"), twips(3240, 0, 2295, 255), kYellow, fontOf(8.25));
    label("Label1", tr("Step3 - Select Width and Height"), twips(6000, 0, 2295, 255), kYellow, fontOf(8.25));
    label("Label5", tr("Step4 - Hit SCAN Button. "), twips(8880, 0, 2175, 255), kYellow, fontOf(8.25));
    label("Label3", tr("Step5 CREATE (Resized Images) or EXIT"), twips(11280, 0, 3255, 255), kYellow, fontOf(8.25));

    // Only controls stored in `m_controls` can be reached through `widget(Control)`. The three
    // caption buttons `Command1` to `Command3` are not stored and are found by name.
    m_controls[Control::ScanButton] = button("ScanButton", tr("SCAN"), twips(9120, 360, 1335, 375));
    m_controls[Control::BuildButton] = button("BuildButton", tr("CREATE"), twips(12000, 360, 1335, 375), false);
    m_controls[Control::ExitButton] = button("ExitButton", tr("EXIT"), twips(13800, 360, 975, 375));

    auto* newFolder = new ClickableLabel(tr("New Folder"), this);
    newFolder->setWordWrap(true);
    newFolder->setAlignment(Qt::AlignCenter);
    // The New Folder label is drawn in the application's usual text colour on yellow, unlike the
    // other captions, which are drawn on black.
    colour(newFolder, QApplication::palette().color(QPalette::WindowText), kYellow);
    place(newFolder, "Label18", twips(6720, 480, 615, 375));

    for (const auto& [control, name, left] : {std::tuple{Control::SourceDrive, "SourceDrive", 240},
                                              std::tuple{Control::TargetDrive, "TargetDrive", 4560}}) {
        auto* drives = new DriveList(this);
        colourDropDown(drives, kPink);
        m_controls[control] = place(drives, name, twips(left, 600, 1695, 315));
    }
    for (const auto& [control, name, rect] : {std::tuple{Control::SourceDirectory, "SourceDirectory", twips(240, 960, 3975, 2340)},
                                              std::tuple{Control::TargetDirectory, "TargetDirectory", twips(4560, 960, 2895, 2340)}}) {
        auto* tree = new FolderList(this);
        colour(tree, kPink);
        m_controls[control] = place(tree, name, rect);
    }

    m_controls[Control::StatusLabel] = label("StatusLabel", tr("Setup"), twips(7680, 960, 6135, 375), kWhite, fontOf(12, Face::Bold), true, centred);
    m_controls[Control::EstimatedTimesLabel] = label("EstimatedTimesLabel", tr("Estimated Times"), twips(12120, 1440, 2055, 375), kWhite, fontOf(9.75, Face::Bold), false);
    m_controls[Control::ImagesLabel] = label("ImagesLabel", tr("Images"), twips(9840, 1560, 1215, 255), kWhite, fontOf(9.75, Face::Bold), false);
    m_controls[Control::ClockUnitsLabel] = label("ClockUnitsLabel", tr("hrs:mins:secs"), twips(12480, 1800, 1335, 255), kWhite, fontOf(8.25, Face::Bold), false, centred);
    m_controls[Control::LeftToProcessLabel] = label("LeftToProcessLabel", tr("Left to Process"), twips(7560, 2040, 1815, 255), kWhite, fontOf(9.75, Face::Bold), false);
    m_controls[Control::DispFCLeft] = label("DispFCLeft", QStringLiteral("0"), twips(9840, 2040, 1095, 375), kWhite, fontOf(13.5, Face::Bold), false, centred);
    m_controls[Control::DispTimeLeft] = label("DispTimeLeft", QStringLiteral("0"), twips(12600, 2040, 1095, 375), kWhite, fontOf(13.5, Face::Bold), false, centred);
    m_controls[Control::TotalLabel] = label("TotalLabel", tr("TOTAL"), twips(7920, 2640, 1095, 255), kWhite, fontOf(9.75, Face::Bold), false);
    m_controls[Control::DispFCTot] = label("DispFCTot", QStringLiteral("0"), twips(9840, 2640, 1095, 255), kWhite, fontOf(9.75, Face::Bold), false, centred);
    m_controls[Control::DispTimeTot] = label("DispTimeTot", QStringLiteral("0"), twips(12600, 2640, 1095, 255), kWhite, fontOf(9.75, Face::Bold), false, centred);

    auto* bar = new QProgressBar(this);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    m_controls[Control::ProgressBar1] = place(bar, "ProgressBar1", twips(8520, 3000, 5295, 375), false);

    button("Command1", tr("Width"), twips(240, 3480, 1335, 375));
    for (const auto& [control, name, left] : {std::tuple{Control::IWidth, "IWidth", 1800},
                                              std::tuple{Control::IHeight, "IHeight", 4560}}) {
        // Both fields start at 320 until `Startup` puts the stored size texts in them.
        auto* field = new QLineEdit(QStringLiteral("320"), this);
        field->setAlignment(Qt::AlignCenter);
        m_controls[control] = place(field, name, twips(left, 3480, 855, 285));
    }
    button("Command2", tr("Height"), twips(3000, 3480, 1335, 375));
    button("Command3", tr("Quality"), twips(5640, 3480, 1335, 375));

    auto* quality = new QComboBox(this);
    // With `NoInsert`, pressing Enter never adds what was typed as a new item; `settleQuality`
    // decides what a typed name means.
    quality->setEditable(true);
    quality->setInsertPolicy(QComboBox::NoInsert);
    quality->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    m_controls[Control::QualityCombo] = place(quality, "QualityCombo", twips(7080, 3480, 1095, 315));

    m_controls[Control::ZeroPercentLabel] = label("ZeroPercentLabel", QStringLiteral("0%"), twips(8520, 3480, 375, 255), kCyan, fontOf(8.25), false);
    m_controls[Control::PCLeft] = label("PCLeft", QStringLiteral("0"), twips(9600, 3480, 1095, 375), kOrange, fontOf(13.5), false, Qt::AlignRight | Qt::AlignTop);
    m_controls[Control::PercentSignLabel] = label("PercentSignLabel", QStringLiteral("%"), twips(10800, 3480, 375, 375), kOrange, fontOf(13.5), false);
    m_controls[Control::HundredPercentLabel] = label("HundredPercentLabel", QStringLiteral("100%"), twips(13440, 3480, 375, 255), kCyan, fontOf(8.25), false);

    auto* list = new QListWidget(this);
    colour(list, kYellow);
    m_controls[Control::ListAtoB] = place(list, "ListAtoB", twips(240, 4080, 14415, 4155));

    auto* fileName = label("DispFileName", QString(), twips(360, 8520, 13095, 255),
                           QApplication::palette().color(QPalette::WindowText), fontOf(8.25));
    // The file-name line keeps the application's own text and window colours, not the black
    // background.
    colour(fileName, QApplication::palette().color(QPalette::WindowText), QApplication::palette().color(QPalette::Window));
    m_controls[Control::DispFileName] = fileName;

    buildMetadataChoice();
}

// All direct children count, hidden ones included, and the metadata row too. Because
// `QRect::right()` is left + width − 1, one pixel is added back. Example: the Exit button reaches
// 920 + 65 − 1 = 984 px, so the window can be no narrower than 984 + 1 + 16 = 1001 px.
QSize MainWindow::roomForEveryControl() const
{
    // The controls keep their places whatever the size: the window may not
    // become smaller than the farthest of them, those shown later included,
    // with the margin the design leaves on their left.
    QRect all;
    for (const QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        all |= w->geometry();
    const int margin = twips(240, 0, 0, 0).left();
    return {all.right() + 1 + margin, all.bottom() + 1 + margin};
}

// Each item carries its `CopyMetadata` value as an int, so restoring and reading a pick go by
// value, not by caption. The combo is not stored in `m_controls` and is found by its object name.
void MainWindow::buildMetadataChoice()
{
    // Below the file-name line, where no control of the design stands or
    // moves to.
    auto* metadata = new QComboBox(this);
    metadata->setObjectName(QStringLiteral("CopyMetadata"));
    metadata->addItem(tr("all metadata"), QVariant::fromValue(static_cast<int>(CopyMetadata::All)));
    metadata->addItem(tr("no location"), QVariant::fromValue(static_cast<int>(CopyMetadata::NoLocation)));
    metadata->addItem(tr("only the colour profile"), QVariant::fromValue(static_cast<int>(CopyMetadata::PictureOnly)));
    metadata->setAccessibleName(tr("What the copies keep of each photograph's metadata"));
    metadata->setToolTip(metadata->accessibleName());
    metadata->setGeometry(twips(1920, 8895, 2700, 315));
    auto* caption = new QLabel(tr("Copies keep:"), this);
    caption->setObjectName(QStringLiteral("CopyMetadataCaption"));
    colour(caption, kWhite);
    caption->setFont(fontOf(8.25));
    caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    caption->setBuddy(metadata);
    caption->setGeometry(twips(240, 8895, 1560, 315));
}

// `activated` fires only on a user's pick, not on the `setCurrentIndex` call here. So the stored
// value is written back to the store only when the user changes it.
void MainWindow::restoreMetadataChoice()
{
    auto* metadata = findChild<QComboBox*>(QStringLiteral("CopyMetadata"));
    const CopyMetadata stored = m_store.storedMetadata();
    metadata->setCurrentIndex(metadata->findData(static_cast<int>(stored)));
    m_state.copy.metadata = stored;
    connect(metadata, &QComboBox::activated, this, [this, metadata] {
        const auto chosen = static_cast<CopyMetadata>(metadata->currentData().toInt());
        m_state.copy.metadata = chosen;
        m_store.storeMetadata(chosen);
    });
}

// Only labels and push buttons are fitted. Each gets a font in which its caption and every text it
// will later show fit its room. The file-name line is skipped because its text changes with each
// file. The step captions are fitted together below.
void MainWindow::fitCaptions()
{
    // The designed face is rarely there, and the faces that stand in for it
    // are wider: shrink the text, never the controls.
    const QString fileName = QStringLiteral("DispFileName");
    const QStringList stepCaptions{QStringLiteral("LabelControl"), QStringLiteral("Label2"), QStringLiteral("Label1"),
                                   QStringLiteral("Label5"), QStringLiteral("Label3")};
    for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        QString caption;
        bool wrap = false;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            caption = label->text();
            wrap = label->wordWrap();
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            caption = button->text();
        } else {
            continue;
        }
        if (w->objectName() == fileName || stepCaptions.contains(w->objectName()))
            continue;
        w->setFont(fittedFont(w->font(), QStringList{caption} + laterTexts(w->objectName()), captionRoom(w), wrap));
    }

    // The numbered steps read as one row: one face and one size for all.
    QList<TextRoom> steps;
    for (const QString& name : stepCaptions) {
        const auto* label = findChild<QLabel*>(name);
        steps.append({{label->text()}, captionRoom(label), false});
    }
    const QFont stepFont = fittedFont(fontOf(8.25), steps);
    for (const QString& name : stepCaptions)
        findChild<QLabel*>(name)->setFont(stepFont);

    // The quality field is narrow: its text shrinks to show a whole preset
    // name, while the open list keeps the window's size and grows wider.
    auto* quality = qobject_cast<QComboBox*>(widget(Control::QualityCombo));
    quality->setFont(fittedFont(fontOf(8.25), presetNames(), captionRoom(quality)));
    // The open list goes back to the full size, because `addItems` widens the view to fit the item
    // names at that size.
    quality->view()->setFont(fontOf(8.25));
}

// Both `stopped` handlers run in the order they are connected: the notifier reports the stop
// before the commands end the program.
void MainWindow::connectCommands()
{
    const auto button = [this](const char* name) { return findChild<QPushButton*>(QLatin1String(name)); };
    connect(button("ScanButton"), &QPushButton::clicked, this, [this] { m_commands.scan(); });
    connect(button("BuildButton"), &QPushButton::clicked, this, [this] { m_commands.create(); });
    connect(button("ExitButton"), &QPushButton::clicked, this, [this] { m_commands.exit(); });
    connect(findChild<ClickableLabel*>(QStringLiteral("Label18")), &ClickableLabel::clicked, this,
            [this] { m_commands.newFolder(); });

    auto* quality = qobject_cast<QComboBox*>(widget(Control::QualityCombo));
    connect(quality, &QComboBox::activated, this, [this, quality](int index) { pickPreset(quality, index); });
    // Enter picks what was typed; leaving the field only shows the preset in
    // force again, since typing alone changes nothing.
    connect(quality->lineEdit(), &QLineEdit::returnPressed, this, [this] { settleQuality(true); });
    connect(quality->lineEdit(), &QLineEdit::editingFinished, this, [this] { settleQuality(false); });
    connect(qobject_cast<QLineEdit*>(widget(Control::IWidth)), &QLineEdit::textChanged, this,
            [this](const QString& t) { m_commands.widthChanged(t); });
    connect(qobject_cast<QLineEdit*>(widget(Control::IHeight)), &QLineEdit::textChanged, this,
            [this](const QString& t) { m_commands.heightChanged(t); });
    for (const Control tree : {Control::SourceDirectory, Control::TargetDirectory})
        connect(folderList(tree), &FolderList::folderPicked, this, [this, tree] { m_commands.folderPicked(tree); });
    connect(driveList(Control::SourceDrive), &DriveList::drivePicked, this,
            [this](const QString& picked) { m_commands.sourceDrivePicked(picked); });
    connect(driveList(Control::TargetDrive), &DriveList::drivePicked, this,
            [this](const QString& picked) { m_commands.targetDrivePicked(picked); });
    connect(driveList(Control::TargetDrive), &DriveList::driveChosen, this,
            [this](const QString& chosen) { m_commands.targetDriveConfirmed(chosen); });

    // While the presenter is busy, every input except the Exit button and the list is disabled.
    connect(&m_presenter, &Presenter::busyChanged, this, [this](bool busy) { setInputsEnabled(!busy); });
    connect(&m_presenter, &Presenter::scanDone, this, [this] { m_commands.scanDone(); });
    connect(&m_presenter, &Presenter::runEnded, this, [this] {
        const RunCounts& counts = m_presenter.ledger().counts();
        m_notifier->finished({counts.written, counts.failed,
                              platform::displayPath(path(Control::TargetDirectory)), m_state.TimeTot});
    });
    connect(&m_presenter, &Presenter::stopped, this, [this] { m_notifier->stopped(); });
    // A stop is asked for only on the way out.
    connect(&m_presenter, &Presenter::stopped, this, [this] { m_commands.exit(); });
}

void MainWindow::setInputsEnabled(bool enabled)
{
    // `ExitButton` is left out of this list, so the user can still leave during a scan or run.
    for (const Control c : {Control::SourceDrive, Control::TargetDrive, Control::SourceDirectory,
                            Control::TargetDirectory, Control::IWidth, Control::IHeight, Control::QualityCombo,
                            Control::ScanButton, Control::BuildButton})
        widget(c)->setEnabled(enabled);
    for (const char* name : {"Label18", "Command1", "Command2", "Command3", "CopyMetadata"})
        findChild<QWidget*>(QLatin1String(name))->setEnabled(enabled);
}

// An exact match, ignoring case, stops the search at once. Otherwise the first item that starts
// with the typed text is kept. Example: with "n" typed, the first item beginning with "n" is
// picked, unless a later item is exactly "n". When `pick` is false, or the text is empty, the loop
// does not run and the field goes back to the preset in force.
void MainWindow::settleQuality(bool pick)
{
    // What the field shows is always the preset in force: a typed name, or
    // the start of one, picks its preset; anything else goes back to the one
    // in force.
    auto* quality = qobject_cast<QComboBox*>(widget(Control::QualityCombo));
    const QString typed = quality->currentText().trimmed();
    int named = -1;
    for (int i = 0; i < quality->count() && pick && !typed.isEmpty(); ++i) {
        if (quality->itemText(i).compare(typed, Qt::CaseInsensitive) == 0) {
            named = i;
            break;
        }
        if (named < 0 && quality->itemText(i).startsWith(typed, Qt::CaseInsensitive))
            named = i;
    }
    if (named >= 0) {
        quality->setCurrentIndex(named);
        quality->setEditText(quality->itemText(named));
        pickPreset(quality, named);
        return;
    }
    // This finds the item whose data is the preset in force. `addItems` gives each item a preset
    // value when its name is a known preset.
    const int inForce = quality->findData(static_cast<int>(m_state.copy.preset));
    quality->setCurrentIndex(inForce);
    quality->setEditText(quality->itemText(inForce));
}

// Items without preset data (names `presetNamed` did not know) are ignored, so picking one changes
// nothing.
void MainWindow::pickPreset(const QComboBox* quality, int index)
{
    const QVariant preset = quality->itemData(index);
    if (preset.isValid())
        m_commands.presetPicked(static_cast<Preset>(preset.toInt()));
}

// Each name is linked to the next one, giving 14 links for 15 names. Tab therefore runs from the
// list through the source controls, the buttons and the target controls, and ends at the metadata
// choice.
void MainWindow::setFocusOrder()
{
    const auto named = [this](const char* name) { return findChild<QWidget*>(QLatin1String(name)); };
    const char* order[] = {"ListAtoB", "SourceDrive", "SourceDirectory", "ExitButton", "ScanButton",
                           "TargetDrive", "TargetDirectory", "BuildButton", "Command1", "Command2",
                           "IWidth", "IHeight", "Command3", "QualityCombo", "CopyMetadata"};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(named(order[i - 1]), named(order[i]));
}

// Gives null when the control is not a `FolderList`; `path` and `setPath` use the result without
// checking it.
FolderList* MainWindow::folderList(Control c) const
{
    return qobject_cast<FolderList*>(widget(c));
}

DriveList* MainWindow::driveList(Control c) const
{
    return qobject_cast<DriveList*>(widget(c));
}

// The types are tried in order. Controls of any other type, such as the folder trees or the bar,
// give an empty string. For the editable combo, this is the edited text, which may differ from the
// picked item.
QString MainWindow::text(Control c) const
{
    QWidget* w = widget(c);
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        return button->text();
    if (auto* field = qobject_cast<QLineEdit*>(w))
        return field->text();
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return combo->currentText();
    return {};
}

// On a combo, this only sets the edit text; the picked item stays as it was. Controls of other
// types ignore the call.
void MainWindow::setText(Control c, const QString& text)
{
    QWidget* w = widget(c);
    if (auto* label = qobject_cast<QLabel*>(w))
        label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(w))
        button->setText(text);
    else if (auto* field = qobject_cast<QLineEdit*>(w))
        field->setText(text);
    else if (auto* combo = qobject_cast<QComboBox*>(w))
        combo->setEditText(text);
}

// `isHidden` is used rather than `isVisible`, so a control counts as shown even before the window
// itself appears.
bool MainWindow::isShown(Control c) const
{
    return !widget(c)->isHidden();
}

void MainWindow::setShown(Control c, bool shown)
{
    widget(c)->setVisible(shown);
}

// Only the `WindowText` role is read, the one labels draw their text with.
Rgb MainWindow::textColour(Control c) const
{
    const QColor colour = widget(c)->palette().color(QPalette::WindowText);
    return {colour.red(), colour.green(), colour.blue()};
}

// Only `WindowText` changes; the `Text` and `ButtonText` roles keep the colour `colour()` gave
// them.
void MainWindow::setTextColour(Control c, Rgb colour)
{
    QWidget* w = widget(c);
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, QColor(colour.red, colour.green, colour.blue));
    w->setPalette(p);
}

QString MainWindow::path(Control c) const
{
    return folderList(c)->path();
}

void MainWindow::setPath(Control c, const QString& path)
{
    folderList(c)->setPath(path);
}

QString MainWindow::drive(Control c) const
{
    return driveList(c)->drive();
}

void MainWindow::setDrive(Control c, const QString& drive)
{
    driveList(c)->setDrive(drive);
}

// Reads a list widget's or combo's items in order; any other control gives an empty list.
QStringList MainWindow::items(Control c) const
{
    QStringList result;
    if (auto* list = qobject_cast<QListWidget*>(widget(c))) {
        for (int i = 0; i < list->count(); ++i)
            result << list->item(i)->text();
    } else if (auto* combo = qobject_cast<QComboBox*>(widget(c))) {
        for (int i = 0; i < combo->count(); ++i)
            result << combo->itemText(i);
    }
    return result;
}

void MainWindow::clearItems(Control c)
{
    if (auto* list = qobject_cast<QListWidget*>(widget(c)))
        list->clear();
    else if (auto* combo = qobject_cast<QComboBox*>(widget(c)))
        combo->clear();
}

// The font role is set on every item, including those added before, because otherwise the view
// draws in the combo's font, which `fitCaptions` shrinks. The view's minimum width is set to its
// widest item plus both frame edges, so the open list shows whole names while the field stays
// narrow.
void MainWindow::addItems(Control c, const QStringList& items)
{
    if (auto* list = qobject_cast<QListWidget*>(widget(c)))
        list->addItems(items);
    else if (auto* combo = qobject_cast<QComboBox*>(widget(c))) {
        const int first = combo->count();
        combo->addItems(items);
        // A quality item carries its preset: a pick is read from the item,
        // never from text the user may have typed over it.
        for (int i = first; c == Control::QualityCombo && i < combo->count(); ++i) {
            if (const std::optional<Preset> preset = presetNamed(combo->itemText(i)))
                combo->setItemData(i, static_cast<int>(*preset));
        }
        // The open list draws in the combo's own font unless an item names one.
        for (int i = 0; i < combo->count(); ++i)
            combo->setItemData(i, combo->view()->font(), Qt::FontRole);
        combo->view()->setMinimumWidth(combo->view()->sizeHintForColumn(0) + 2 * combo->view()->frameWidth());
        if (combo->lineEdit())
            combo->lineEdit()->setCursorPosition(0);  // show the start of the text
    }
}

int MainWindow::value(Control c) const
{
    return qobject_cast<QProgressBar*>(widget(c))->value();
}

// The bar's range is 0 to 100, so dividing by 100 gives the notifier a fraction: 37 becomes 0.37.
// The notifier is only told while a scan or run is busy.
void MainWindow::setValue(Control c, int value)
{
    qobject_cast<QProgressBar*>(widget(c))->setValue(value);
    // The taskbar entry shows what the bar shows while a run works.
    if (c == Control::ProgressBar1 && m_presenter.busy())
        m_notifier->progress(value / 100.0);
}

// `repaint` paints at once, unlike `update`, which waits for the event loop. This lets the form
// show changes made during long steps.
void MainWindow::repaintNow()
{
    repaint();
}

bool MainWindow::isMinimized() const
{
    return QWidget::isMinimized();
}

void MainWindow::showAndActivate()
{
    show();
    raise();
    activateWindow();
}

// Ignoring the event keeps the window open while the stop goes on. The timer has `this` as its
// context, so it cannot fire after the window is gone. When the grace period ends and the
// presenter is still busy, `exitNow` ends the program without waiting further. When nothing is
// running, the close goes straight to the usual exit command.
void MainWindow::closeEvent(QCloseEvent* event)
{
    // During a scan or a run the program ends once the images being written
    // are whole; the window stays until then.
    if (m_presenter.busy()) {
        m_presenter.requestStop();
        event->ignore();
        // An image read from a share that stopped answering can hold the
        // stop for minutes; the program ends after a few seconds all the same.
        QTimer::singleShot(kStopGraceMs, this, [this] {
            if (m_presenter.busy())
                m_commands.exitNow();
        });
        return;
    }
    event->accept();
    m_commands.exit();
}

}  // namespace brevora
