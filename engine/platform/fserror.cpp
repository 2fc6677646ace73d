/*
 * Turns a failure into words for people: the system's message when the error carries a system
 * number, else short translated words chosen by its kind.
 */
#include "platform/fserror.h"

#include <QCoreApplication>

#include <system_error>

namespace brevora {

QString FsError::reason() const
{
    // An error with a system number is described by the system whatever its kind; only errors made
    // without one reach the switch.
    if (m_system != 0)
        return QString::fromStdString(std::system_category().message(m_system));
    switch (m_kind) {
    case Kind::None: return {};
    case Kind::BadName: return QCoreApplication::translate("FsError", "bad file name");
    case Kind::NotFound: return QCoreApplication::translate("FsError", "not found");
    case Kind::NoParent: return QCoreApplication::translate("FsError", "path not found");
    case Kind::Exists: return QCoreApplication::translate("FsError", "a file or folder of that name exists");
    case Kind::Denied: return QCoreApplication::translate("FsError", "permission denied");
    case Kind::NotRegular: return QCoreApplication::translate("FsError", "not a regular file");
    case Kind::IsFolder: return QCoreApplication::translate("FsError", "a folder of that name exists");
    case Kind::Unholdable: return QCoreApplication::translate("FsError", "a name Windows cannot hold");
    case Kind::Io: break;
    }
    // Io breaks out of the switch to here, as would a kind value outside the enum, and gets the
    // general words.
    return QCoreApplication::translate("FsError", "cannot be accessed");
}

}  // namespace brevora
