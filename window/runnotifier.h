#pragma once

#include <QString>

#include <memory>

namespace brevora {

/// How a run ended, as the desktop is told.
struct RunEnd {
    int written = 0;   ///< copies written
    int failed = 0;    ///< images that could not be resized
    QString target;    ///< the target folder, as shown to people
    double seconds = 0;  ///< how long the run took
};

/// Tells the desktop about a run: its progress on the program's taskbar or
/// dock entry while it works, and a notification when a long one ends.
/// Silent where the desktop offers neither.
class RunNotifier {
public:
    virtual ~RunNotifier() = default;
    /// The run has done this fraction (0 to 1) of its images.
    virtual void progress(double done) = 0;
    /// The run is over: the progress leaves the entry, and a run longer
    /// than kNotifyAfterSeconds is announced.
    virtual void finished(const RunEnd& end) = 0;
    /// The run stopped early: the progress leaves the entry, nothing else.
    virtual void stopped() = 0;

    static constexpr double kNotifyAfterSeconds = 60;
};

/// The notifier of this platform, on the user's session.
std::unique_ptr<RunNotifier> makeRunNotifier();

/// The notification's title and words for a run's end.
QString runEndTitle();
QString runEndText(const RunEnd& end);

}  // namespace brevora
