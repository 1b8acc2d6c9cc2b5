#include <QApplication>

#include "app/Messages.h"
#include "app/UPrincipal.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(orv::app::kApplicationTitle);
    orv::app::MessageBoxes messages;
    orv::app::TfrmControlePDV frmControlePDV(messages);
    frmControlePDV.show();
    return app.exec();
}
