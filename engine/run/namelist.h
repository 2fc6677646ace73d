#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>

namespace brevora {

/// The names of one folder's plain files, in the order listed, kept in one
/// block: a library of a million photographs holds its names in a few bytes
/// each rather than a string apiece. Copies share the block.
class NameList {
public:
    NameList() = default;
    NameList(std::initializer_list<QString> names);
    explicit NameList(const QStringList& names);

    void append(const QString& name);
    NameList& operator<<(const QString& name)
    {
        append(name);
        return *this;
    }
    /// Gives back what the block holds beyond its names.
    void squeeze();
    void clear();

    qsizetype size() const { return m_ends.size(); }
    bool isEmpty() const { return m_ends.isEmpty(); }
    QStringView view(qsizetype index) const;
    QString at(qsizetype index) const { return view(index).toString(); }
    QString operator[](qsizetype index) const { return at(index); }
    QStringList toList() const;

    friend bool operator==(const NameList& a, const NameList& b) { return a.m_text == b.m_text && a.m_ends == b.m_ends; }

private:
    QString m_text;
    /// Where each name ends in m_text.
    QList<qsizetype> m_ends;
};

}  // namespace brevora
