#include <QApplication>
#include <QStringList>
#include <QTimer>

#include <cstring>
#include <iostream>

#include "app/MainWindow.h"
#include "app/Messages.h"
#include "cli/CommandLine.h"
#include "settings/Settings.h"

int main(int argc, char* argv[])
{
    // Answered before Qt starts, so it needs no display.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << "orvante " ORVANTE_VERSION "\n";
        return 0;
    }
    // A command (orvante load ...) runs without a display and never starts the toolkit.
    if (orv::cli::isCommand(argc, argv))
        return orv::cli::runCommand(argc, argv);

    const orv::settings::Loaded settings = orv::settings::load();
    QApplication app(argc, argv);
    QApplication::setApplicationName(orv::app::kApplicationTitle);
    orv::app::MessageBoxes messages;
    orv::app::MainWindow window(messages, {.settings = settings.settings});
    window.show();
    // What was wrong with the settings files, once, over the window the operator already sees.
    if (!settings.warnings.empty()) {
        QStringList lines;
        for (const std::string& warning : settings.warnings)
            lines << QString::fromStdString(warning);
        QTimer::singleShot(0, &window, [&messages, text = lines.join(QLatin1Char('\n'))] {
            messages.warning(text, orv::app::kApplicationTitle);
        });
    }
    return app.exec();
}
