#include "runwords.h"

QString RunWords::foldersFound(int folders)
{
    //: The first line of a scan's list. The English text keeps "Directories"
    //: for one folder too: the line is written so by design.
    return tr("%n Directories Found", nullptr, folders);
}

QString RunWords::folderLine(int images, const QString& path)
{
    //: A scanned folder's line: its images, then its path (%1). The English
    //: text keeps "Files" for one image too, and the blanks are part of it.
    return tr("%n Files  -   %1", nullptr, images).arg(path);
}

QString RunWords::damagedToMakeAgain(int copies)
{
    return tr("%n damaged copies to make again", nullptr, copies);
}

QString RunWords::damagedMadeAgain(int copies)
{
    return tr("%n damaged copies made again", nullptr, copies);
}

QString RunWords::kept(int files)
{
    return tr("%n kept", nullptr, files);
}

QString RunWords::list(const QStringList& items)
{
    QString text = items.value(0);
    for (qsizetype i = 1; i < items.size(); ++i)
        //: Joins one more item (%2) to a list of counts (%1).
        text = tr("%1, %2").arg(text, items[i]);
    return text;
}
