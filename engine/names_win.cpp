#include "names.h"

// Windows names are UTF-16 already, so Qt's own calls keep every name whole.

namespace brevora::platform {

QString decodeName(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes);
}

QByteArray encodeName(const QString& path)
{
    return path.toUtf8();
}

}  // namespace brevora::platform
