/*
 * Builds both windows and returns Run's result as the exit code.
 */
#include "app/aboutwindow.h"
#include "app/mainwindow.h"
#include "app/tapplication.h"
#include "common/filelocations.h"

int main(int argc, char** argv)
{
    // Must exist before the form, whose constructor connects to the signals of
    // TApplication::instance().
    TApplication app(argc, argv);
    TForm1 form(fileLocationsOfThisProgram(QStringLiteral(GROWMETER_INSTALL_BINDIR)));
    TFormAbout about;
    form.setAboutWindow(&about);
    if (!app.halting()) {
        form.show();
        form.raise();
        form.activateWindow();
    }
    return app.Run();
}
