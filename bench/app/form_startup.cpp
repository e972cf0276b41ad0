// The customer's program's start-up, ending once its window is on screen: the same steps as
// orderform, with the packed program file given on the command line.
#include <QApplication>
#include <QTimer>
#include <cstdlib>

#include "dialog_service.h"
#include "main_form.h"
#include "qt_form_builder.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    QApplication app(argc, argv);
    QtDialogService dialogs;
    TForm1 form({&dialogs, {}, "."});
    dialogs.SetParent(&form);
    if (!form.FormShow(argv[1])) return 1;
    QtFormBuilder::CentreOnScreen(&form);
    form.show();
    // Stop the clock once the window is up: leave without tearing the widgets down.
    QTimer::singleShot(0, &app, [] { std::_Exit(0); });
    return app.exec();
}
