#pragma once

#include <QString>

#include "startup/ConfigFiles.h"

// The window's side of sys.txt and banco.txt: startup/ConfigFiles in Qt's texts.
namespace orv::app {

// Where sys.txt and banco.txt are looked for, in this order.
struct ConfigPlaces {
    QString executableFolder;
    QString fallbackFolder;

    // As startup::ConfigPlaces::standard().
    static ConfigPlaces standard();
};

using startup::ConfigFileError;

// The path of `fileName` in the first place that has it as a file, or an empty text.
QString locateConfigFile(const ConfigPlaces& places, const QString& fileName);

// The file's first line exactly as written, without its line end; throws ConfigFileError.
QString readFirstLine(const QString& path);

}  // namespace orv::app
