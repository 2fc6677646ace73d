#pragma once

#include <QList>
#include <QLocale>

class QTranslator;

namespace brevora {

/// The catalogues of one language installed into the running application
/// for as long as this object lives: the program's own words and Qt's (the
/// buttons of its dialogs). English is written in the sources; only its
/// plural forms come from a catalogue, installed whatever the language.
class Translations {
public:
    explicit Translations(const QLocale& locale = QLocale::system());
    ~Translations();
    Translations(const Translations&) = delete;
    Translations& operator=(const Translations&) = delete;

    /// Whether the program's own catalogue for the language was found (never
    /// for English, whose words are the sources').
    bool found() const { return m_found; }

private:
    QList<QTranslator*> m_installed;
    bool m_found = false;
};

}  // namespace brevora
