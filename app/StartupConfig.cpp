/*
 * Gives the startup config-file functions a Qt-text face. Paths are converted with the file
 * system's name encoding in both directions, and the first line's bytes are decoded from the local
 * 8-bit encoding.
 */
#include "app/StartupConfig.h"

#include <QFile>

namespace orv::app {

namespace {

std::string nativePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString qtPath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

}  // namespace

ConfigPlaces ConfigPlaces::standard()
{
    const startup::ConfigPlaces places = startup::ConfigPlaces::standard();
    return {qtPath(places.executableFolder), qtPath(places.fallbackFolder)};
}

QString locateConfigFile(const ConfigPlaces& places, const QString& name)
{
    return qtPath(startup::locateConfigFile({nativePath(places.executableFolder), nativePath(places.fallbackFolder)},
                                            nativePath(name)));
}

QString readFirstLine(const QString& path)
{
    // The line's bytes are read as the local 8-bit encoding, not as UTF-8.
    return QString::fromLocal8Bit(QByteArray::fromStdString(startup::readFirstLine(nativePath(path))));
}

}  // namespace orv::app
