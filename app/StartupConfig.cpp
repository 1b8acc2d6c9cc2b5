#include "app/StartupConfig.h"

#include <QFile>

namespace orv::app {

namespace {

std::string fileName(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString fileName(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

}  // namespace

ConfigPlaces ConfigPlaces::standard()
{
    const startup::ConfigPlaces places = startup::ConfigPlaces::standard();
    return {fileName(places.executableFolder), fileName(places.fallbackFolder)};
}

QString locateConfigFile(const ConfigPlaces& places, const QString& name)
{
    return fileName(startup::locateConfigFile({fileName(places.executableFolder), fileName(places.fallbackFolder)},
                                              fileName(name)));
}

QString readFirstLine(const QString& path)
{
    return QString::fromLocal8Bit(QByteArray::fromStdString(startup::readFirstLine(fileName(path))));
}

}  // namespace orv::app
