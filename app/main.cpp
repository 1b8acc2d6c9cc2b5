#include <QApplication>

#include "app/MainWindow.h"
#include "app/Messages.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(orv::app::kApplicationTitle);
    orv::app::MessageBoxes messages;
    orv::app::MainWindow window(messages);
    window.show();
    return app.exec();
}
