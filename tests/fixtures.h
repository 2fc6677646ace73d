#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "jpegs.h"

#include <ostream>
#include <string>
#include <utility>

/// Shows texts as text in test failures.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace brevora::testing {

/// Names each row of a case table after its `name` field.
struct CaseName {
    template <class Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& row) const
    {
        return row.param.name;
    }
};

/// Writes bytes to a file, making its folder.
void writeFile(const QString& path, const QByteArray& bytes);

/// Every file below a folder, hidden ones too, with its bytes, keyed by its
/// path relative to the folder: to prove what a run changed or left alone.
QHash<QString, QByteArray> filesBelow(const QString& folder);

/// A little-endian Exif block with an orientation and a GPS directory
/// holding a latitude reference: a photograph that tells where it was taken.
QByteArray exifWithLocation();

/// Makes a folder and its parents.
void makePath(const QString& path);

/// A temporary folder for one test, with paths given relative to it.
class TempTree {
public:
    TempTree() { EXPECT_TRUE(m_dir.isValid()); }
    /// Absolute path without a trailing separator.
    QString root() const { return m_dir.path(); }
    QString path(const QString& relative) const { return m_dir.path() + u'/' + relative; }

private:
    QTemporaryDir m_dir;
};

}  // namespace brevora::testing
