/*
 * Builds the run-end notification's title and text, translated under the RunNotifier context, with
 * plural forms picked from the counts.
 */
#include "runnotifier.h"

#include <QCoreApplication>

namespace brevora {

QString runEndTitle()
{
    return QCoreApplication::translate("brevora::RunNotifier", "Reduced copies made");
}

QString runEndText(const RunEnd& end)
{
    QString text = QCoreApplication::translate("brevora::RunNotifier", "%n copies written to %1", nullptr, end.written)
                       .arg(end.target);
    // The failure line appears only when some image failed.
    if (end.failed > 0)
        text += u'\n' + QCoreApplication::translate("brevora::RunNotifier", "%n images could not be resized.", nullptr, end.failed);
    return text;
}

}  // namespace brevora
