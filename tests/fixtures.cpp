#include "fixtures.h"

#include <QDir>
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


void makePath(const QString& path)
{
    EXPECT_TRUE(QDir().mkpath(path)) << path.toStdString();
}

}  // namespace brevora::testing
