#pragma once

#include <QString>

namespace brevora {

/// The one failure type of the file-system layer: what kind of failure it
/// is, the path it met, and the system's own error number for its words. A
/// default-made error means success.
class FsError {
public:
    enum class Kind {
        None,
        BadName,    ///< the path cannot name anything (a NUL, too long, a drive not there)
        NotFound,   ///< the entry is not there
        NoParent,   ///< a folder on the way is missing or not a folder
        Exists,     ///< something of that name is there already
        Denied,     ///< no permission, or a read-only volume
        NotRegular, ///< not a regular file where one is needed
        IsFolder,   ///< a folder where a file is needed
        Unholdable, ///< a name found elsewhere that this system cannot give a file (CON, a trailing dot)
        Io,         ///< anything else the system reports
    };

    FsError() = default;
    FsError(Kind kind, const QString& path, int system = 0)
        : m_kind(kind)
        , m_path(path)
        , m_system(system)
    {
    }
    /// The error for a system error number met at `path`.
    static FsError fromSystem(int system, const QString& path);

    explicit operator bool() const { return m_kind != Kind::None; }
    Kind kind() const { return m_kind; }
    const QString& path() const { return m_path; }
    int system() const { return m_system; }
    /// The system's own words ("No space left on device"), or short words of
    /// the kind when the system gave none. Never includes the path.
    QString reason() const;

private:
    Kind m_kind = Kind::None;
    QString m_path;
    int m_system = 0;
};

/// A value, or the failure that kept it from being had: the one form in
/// which the file-system layer gives what it read or did.
template <class T>
struct FsResult {
    T value{};
    FsError error;
    bool ok() const { return !error; }
};

}  // namespace brevora
