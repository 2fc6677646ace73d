/*
 * Test doubles for driving the engine with no one at the screen. SilentDialogs stands in for every
 * dialog, and TimedWindow passes each window call on to a real window, adding the nanoseconds of
 * each changing call to one of three totals. Queries and the path and drive setters go through
 * untimed. repaintNow and showAndActivate each have their own total, and every other setter shares
 * m_other. The wrapped window is held by reference, so it must outlive the wrapper.
 */
#pragma once

#include <QElapsedTimer>

#include "engine.h"
#include "windowmodel.h"

namespace brevora::bench {

/// Dialogs that answer nothing and remember the last message.
class SilentDialogs final : public Dialogs {
public:
    // Only the latest message is kept, so a caller can check what the engine last reported.
    void message(const QString& text) override { last = text; }
    // Every question is answered yes and every prompt gets an empty answer, so a run never stops
    // to wait for input.
    bool question(const QString&) override { return true; }
    QString prompt(const QString&) override { return {}; }
    QString last;
};

/// Passes every call on to a real window and measures the time spent there.
class TimedWindow final : public WindowModel {
public:
    explicit TimedWindow(WindowModel& target)
        : m_target(target)
    {
    }

    QString text(Control c) const override { return m_target.text(c); }
    void setText(Control c, const QString& t) override { timed(m_other, [&] { m_target.setText(c, t); }); }
    bool isShown(Control c) const override { return m_target.isShown(c); }
    void setShown(Control c, bool s) override { timed(m_other, [&] { m_target.setShown(c, s); }); }
    Rgb textColour(Control c) const override { return m_target.textColour(c); }
    void setTextColour(Control c, Rgb r) override { timed(m_other, [&] { m_target.setTextColour(c, r); }); }
    QString path(Control c) const override { return m_target.path(c); }
    // Path and drive setters are not timed, so setting source and target before a run adds nothing
    // to any total.
    void setPath(Control c, const QString& p) override { m_target.setPath(c, p); }
    QString drive(Control c) const override { return m_target.drive(c); }
    void setDrive(Control c, const QString& d) override { m_target.setDrive(c, d); }
    QStringList items(Control c) const override { return m_target.items(c); }
    void clearItems(Control c) override { timed(m_other, [&] { m_target.clearItems(c); }); }
    void addItems(Control c, const QStringList& i) override { timed(m_other, [&] { m_target.addItems(c, i); }); }
    int value(Control c) const override { return m_target.value(c); }
    void setValue(Control c, int v) override { timed(m_other, [&] { m_target.setValue(c, v); }); }
    // Repaints get a total of their own, so their cost can be reported apart from caption and list
    // updates.
    void repaintNow() override { timed(m_repaint, [&] { m_target.repaintNow(); }); }
    bool isMinimized() const override { return m_target.isMinimized(); }
    void showAndActivate() override { timed(m_activate, [&] { m_target.showAndActivate(); }); }

    // The totals are nanoseconds from QElapsedTimer; dividing by 1e9 gives seconds.
    double repaintSeconds() const { return static_cast<double>(m_repaint) / 1e9; }
    double activateSeconds() const { return static_cast<double>(m_activate) / 1e9; }
    double otherSeconds() const { return static_cast<double>(m_other) / 1e9; }

private:
    // The time is added only after the work returns; a call that throws adds nothing.
    template <class F>
    static void timed(qint64& total, F&& work)
    {
        QElapsedTimer timer;
        timer.start();
        work();
        total += timer.nsecsElapsed();
    }

    WindowModel& m_target;
    qint64 m_repaint = 0;
    qint64 m_activate = 0;
    qint64 m_other = 0;
};

}  // namespace brevora::bench
