#include "translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace brevora {

Translations::Translations(const QLocale& locale)
{
    // The program's catalogues are compiled in, so a program run from its
    // build folder speaks the same language as an installed one.
    const auto install = [&](const QLocale& language, const QString& name, const QString& folder) {
        auto* translator = new QTranslator;
        if (!translator->load(language, name, QStringLiteral("_"), folder)) {
            delete translator;
            return false;
        }
        // Qt lists a translator before it finds it empty and says no: taken
        // off the list again, it is never asked for a word once deleted.
        if (!QCoreApplication::installTranslator(translator)) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
            return false;
        }
        m_installed.append(translator);
        return true;
    };
    // English counts need their own plural forms; installed first, they
    // answer only what the language's own catalogue leaves, in any language.
    const QLocale english(QLocale::English);
    install(english, QStringLiteral("brevora"), QStringLiteral(":/i18n"));
    if (locale.language() == QLocale::English)
        return;
    m_found = install(locale, QStringLiteral("brevora"), QStringLiteral(":/i18n"));
    // Qt's own catalogue: beside the program where it travels with it (the
    // Windows zip and installer), else where the system's Qt keeps it.
    if (m_found && !install(locale, QStringLiteral("qtbase"), QCoreApplication::applicationDirPath() + QStringLiteral("/translations")))
        install(locale, QStringLiteral("qtbase"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

Translations::~Translations()
{
    for (QTranslator* translator : std::as_const(m_installed)) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

}  // namespace brevora
