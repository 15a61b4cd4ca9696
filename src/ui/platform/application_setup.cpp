#include "ui/platform/application_setup.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace tavrin {
namespace {

// Qt's own texts (file and folder choosers, their questions, standard buttons) in Russian,
// whatever the desktop's language: the station speaks Russian throughout. Without the
// distribution's translations they stay English.
void InstallQtTranslations(QApplication& application) {
    auto* translator = new QTranslator(&application);
    if (translator->load(QStringLiteral("qtbase_ru"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(translator);
    } else {
        delete translator;
    }
}

}  // namespace

void PrepareApplication(QApplication& application) {
    application.setApplicationName("TavrinMonitor");
    application.setOrganizationName("Tavrin");
    // The station lives on while its only visible window is closed to the tray.
    application.setQuitOnLastWindowClosed(false);
    InstallQtTranslations(application);
}

}  // namespace tavrin
