// The main block: hints on, the application's title, the main window, the
// event loop until that window closes.
#include "app/errorreport.h"
#include "app/fonts.h"
#include "app/mainform.h"

int main(int argc, char *argv[])
{
    TApplication app(argc, argv);
    registerApplicationFonts();
    // Hints (tool tips) are on by default in Qt.

    MainFormOptions options;
    options.arguments = app.arguments().mid(1);
    auto *form = new TMainForm(options);
    QObject::connect(form, &TMainForm::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    form->show();
    const int result = app.exec();
    delete form;
    return result;
}
