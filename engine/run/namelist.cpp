/*
 * Keeps names back to back in one string, with the end offset of each. For example, "a.jpg" and
 * "bb.jpg" give the text "a.jpgbb.jpg" and ends 5 and 11.
 */
#include "run/namelist.h"

namespace brevora {

NameList::NameList(std::initializer_list<QString> names)
{
    for (const QString& name : names)
        append(name);
}

NameList::NameList(const QStringList& names)
{
    for (const QString& name : names)
        append(name);
    squeeze();
}

void NameList::append(const QString& name)
{
    m_text += name;
    m_ends.append(m_text.size());
}

void NameList::squeeze()
{
    m_text.squeeze();
    m_ends.squeeze();
}

void NameList::clear()
{
    m_text.clear();
    m_ends.clear();
}

QStringView NameList::view(qsizetype index) const
{
    // A name starts where the one before it ends: view(1) above is mid(5, 6).
    const qsizetype begin = index > 0 ? m_ends[index - 1] : 0;
    return QStringView(m_text).mid(begin, m_ends[index] - begin);
}

QStringList NameList::toList() const
{
    QStringList names;
    names.reserve(size());
    for (qsizetype index = 0; index < size(); ++index)
        names.append(at(index));
    return names;
}

}  // namespace brevora
