#include "desktop/AppStart.h"

#include "widgets/AccessibleWidgets.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

void SetUpApplication(QApplication& Application)
{
    // No display name: Qt would append it to every window title.
    Application.setApplicationName("Bivoxa");
    // The program speaks Polish whatever the system's language; without the
    // translations installed, Qt's own texts stay in English.
    static QTranslator QtTexts;
    if (QtTexts.isEmpty() && QtTexts.load("qtbase_pl", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        Application.installTranslator(&QtTexts);
    InstallAccessibleWidgets();
}
