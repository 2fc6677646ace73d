/*
 * Gives an FsError's reason for the user: the system's own message when a system code is stored,
 * else a fixed phrase for its kind.
 */
#include "fserror.h"

#include <system_error>

namespace brevora {

QString FsError::reason() const
{
    // A nonzero system code overrides the kind's phrase.
    if (m_system != 0)
        return QString::fromStdString(std::system_category().message(m_system));
    switch (m_kind) {
    case Kind::None: return {};
    case Kind::BadName: return QStringLiteral("bad file name");
    case Kind::NotFound: return QStringLiteral("not found");
    case Kind::NoParent: return QStringLiteral("path not found");
    case Kind::Exists: return QStringLiteral("a file or folder of that name exists");
    case Kind::Denied: return QStringLiteral("permission denied");
    case Kind::NotRegular: return QStringLiteral("not a regular file");
    case Kind::IsFolder: return QStringLiteral("a folder of that name exists");
    case Kind::Io: break;
    }
    // Io, and any kind not matched above, reads as this phrase.
    return QStringLiteral("cannot be accessed");
}

}  // namespace brevora
