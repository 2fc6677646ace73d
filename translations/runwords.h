#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

/// The sentences of a scan and a run that the window and the terminal both
/// say, in one translation context, so that a translator words each once.
/// The engine reports kinds and counts; these words are the front ends'.
/// Outside any namespace: the catalogues know its words as "RunWords".
class RunWords {
    Q_DECLARE_TR_FUNCTIONS(RunWords)
public:
    /// A scan's first line: "3 Directories Found".
    static QString foldersFound(int folders);
    /// A scanned folder's line: "12 Files  -   D:\Pics\2009\".
    static QString folderLine(int images, const QString& path);
    /// "1 damaged copy to make again", as a scan counts them.
    static QString damagedToMakeAgain(int copies);
    /// "2 damaged copies made again", as a run counts them.
    static QString damagedMadeAgain(int copies);
    /// "1 kept": files in the target that were left as they were.
    static QString kept(int files);
    /// Counts said one after the other ("2 written, 1 kept"), joined the way
    /// the language joins the items of a list.
    static QString list(const QStringList& items);
};
