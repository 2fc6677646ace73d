#include "runnotifier.h"

#include <QCoreApplication>

namespace brevora {

QString runEndTitle()
{
    return QCoreApplication::translate("brevora::RunNotifier", "Reduced copies made");
}

QString runEndText(const RunEnd& end)
{
    QString text = end.written == 1
        ? QCoreApplication::translate("brevora::RunNotifier", "1 copy written to %1").arg(end.target)
        : QCoreApplication::translate("brevora::RunNotifier", "%1 copies written to %2").arg(end.written).arg(end.target);
    if (end.failed == 1)
        text += u'\n' + QCoreApplication::translate("brevora::RunNotifier", "1 image could not be resized.");
    else if (end.failed > 1)
        text += u'\n' + QCoreApplication::translate("brevora::RunNotifier", "%1 images could not be resized.").arg(end.failed);
    return text;
}

}  // namespace brevora
