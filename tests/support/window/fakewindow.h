/*
 * Test doubles for the window and its dialogs. FakeWindow keeps each control's text, visibility,
 * colour, path, drive, items and value in hashes keyed by control, so a getter returns what the
 * last setter stored, or a default value when nothing was set. Text, visibility, colour and value
 * changes are also appended in call order to a string log, and texts to textLog; repaints and
 * activations are both counted and logged. FakeDialogs records every message, question and prompt.
 * It answers questions and prompts from queues a test fills beforehand, falling back to no and an
 * empty text once the queues run out.
 */
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "fakeclock.h"
#include "image/rules.h"
#include "windowmodel.h"

namespace brevora::testing {

/// The name a control has in the window, for logs.
inline QString controlName(Control c)
{
    // The names are looked up by the Control's integer value, so they must stand in the enum's
    // order; this list holds 27 of them.
    static const char* const kNames[] = {
        "SourceDirectory", "TargetDirectory", "SourceDrive", "TargetDrive", "IWidth", "IHeight", "QualityCombo",
        "ListAtoB", "ScanButton", "BuildButton", "ExitButton", "StatusLabel", "EstimatedTimesLabel", "ImagesLabel", "LeftToProcessLabel", "ZeroPercentLabel",
        "HundredPercentLabel", "TotalLabel", "ClockUnitsLabel", "PercentSignLabel", "DispFCTot", "DispFCLeft", "DispTimeTot", "DispTimeLeft",
        "PCLeft", "DispFileName", "ProgressBar1"};
    return QLatin1String(kNames[static_cast<int>(c)]);
}

/// A window model that keeps every property in memory, counts the window
/// operations and logs every change in order.
class FakeWindow : public WindowModel {
public:
    QString text(Control c) const override { return m_text.value(c); }
    void setText(Control c, const QString& t) override
    {
        m_text[c] = t;
        textLog.emplace_back(c, t);
        log.push_back(QStringLiteral("text %1 %2").arg(controlName(c), t));
    }
    // A control never passed to setShown counts as hidden.
    bool isShown(Control c) const override { return m_shown.value(c, false); }
    void setShown(Control c, bool shown) override
    {
        m_shown[c] = shown;
        log.push_back(QStringLiteral("show %1 %2").arg(controlName(c)).arg(shown));
    }
    Rgb textColour(Control c) const override { return m_colour.value(c); }
    void setTextColour(Control c, Rgb colour) override
    {
        m_colour[c] = colour;
        log.push_back(QStringLiteral("colour %1 %2,%3,%4").arg(controlName(c)).arg(colour.red).arg(colour.green).arg(colour.blue));
    }
    QString path(Control c) const override { return m_path.value(c); }
    // Paths, drives and items are stored without a log line, so the log never shows them.
    void setPath(Control c, const QString& p) override { m_path[c] = p; }
    QString drive(Control c) const override { return m_drive.value(c); }
    void setDrive(Control c, const QString& d) override { m_drive[c] = d; }
    QStringList items(Control c) const override { return m_items.value(c); }
    void clearItems(Control c) override { m_items[c].clear(); }
    // Items accumulate until clearItems: adding {a} and then {b} gives {a, b}.
    void addItems(Control c, const QStringList& items) override { m_items[c] << items; }
    int value(Control c) const override { return m_value.value(c); }
    void setValue(Control c, int v) override
    {
        m_value[c] = v;
        log.push_back(QStringLiteral("value %1 %2").arg(controlName(c)).arg(v));
    }
    void repaintNow() override
    {
        ++repaints;
        // When a test sets repaintNote, its text follows "repaint " in the log, so a test can see
        // what the window held at each repaint.
        log.push_back(repaintNote ? QStringLiteral("repaint ") + repaintNote() : QStringLiteral("repaint"));
    }
    bool isMinimized() const override { return minimized; }
    void showAndActivate() override
    {
        ++activations;
        log.push_back(QStringLiteral("activate"));
    }

    /// Every text set, in order.
    std::vector<std::pair<Control, QString>> textLog;
    /// Every change and window operation, in order.
    QStringList log;
    /// Adds what a test wants to see at each repaint to the log.
    std::function<QString()> repaintNote;
    int repaints = 0;
    int activations = 0;
    // Set by a test to make the presenter see a minimized window.
    bool minimized = false;

private:
    QHash<Control, QString> m_text;
    QHash<Control, bool> m_shown;
    QHash<Control, Rgb> m_colour;
    QHash<Control, QString> m_path;
    QHash<Control, QString> m_drive;
    QHash<Control, QStringList> m_items;
    QHash<Control, int> m_value;
};

/// Dialogs answered from queues; every text shown is recorded.
class FakeDialogs : public Dialogs {
public:
    void message(const QString& text) override
    {
        messages.push_back(text);
        // The message is recorded before whileShown runs, so the hook can already find it in
        // messages.
        if (whileShown)
            whileShown(text);
    }
    bool question(const QString& text) override
    {
        questions.push_back(text);
        // An empty queue answers no, so a question a test did not plan for is declined.
        if (answers.empty())
            return false;
        const bool yes = answers.front();
        answers.pop_front();
        return yes;
    }
    QString prompt(const QString& text) override
    {
        prompts.push_back(text);
        // An exhausted queue answers with an empty text.
        if (promptAnswers.empty())
            return {};
        const QString answer = promptAnswers.front();
        promptAnswers.pop_front();
        return answer;
    }

    std::vector<QString> messages;
    std::vector<QString> questions;
    std::vector<QString> prompts;
    std::deque<bool> answers;
    std::deque<QString> promptAnswers;
    /// Runs while a message is shown, as a user could act then.
    std::function<void(const QString&)> whileShown;
};


}  // namespace brevora::testing
