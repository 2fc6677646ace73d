/*
 * Test helpers that write files together with their folders, read a whole tree back as bytes keyed
 * by relative path, and build a small little-endian Exif block by hand.
 */
#include "fixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace brevora::testing {

void writeFile(const QString& path, const QByteArray& bytes)
{
    makePath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}


QHash<QString, QByteArray> filesBelow(const QString& folder)
{
    QHash<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Keys drop the folder's own prefix, so folder "/t/x" with file "/t/x/a.jpg" gives the key
        // "/a.jpg".
        files.insert(path.mid(folder.size()), readFile(path));
    }
    return files;
}

QByteArray exifWithLocation()
{
    QByteArray b("Exif\0\0II*\0\x08\0\0\0", 14);
    const auto w16 = [&](unsigned v) { b.append(char(v & 0xFF)).append(char(v >> 8)); };
    const auto w32 = [&](unsigned v) { w16(v & 0xFFFF), w16(v >> 16); };
    w16(2);  // IFD0 at 8: orientation, then the GPS pointer; 30 bytes
    w16(0x0112), w16(3), w32(1), w16(1), w16(0);
    // The pointer's 38 is 8 plus IFD0's 30 bytes: a 2-byte count, two 12-byte entries and a 4-byte
    // zero link.
    w16(0x8825), w16(4), w32(1), w32(38);
    w32(0);
    w16(1);  // the GPS directory at 38: latitude reference "N"
    w16(0x0001), w16(2), w32(2), b.append("N\0\0\0", 4);
    w32(0);
    return b;
}

void makePath(const QString& path)
{
    EXPECT_TRUE(QDir().mkpath(path)) << path.toStdString();
}

}  // namespace brevora::testing
