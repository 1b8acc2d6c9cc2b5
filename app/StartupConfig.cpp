#include "app/StartupConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace orv::app {

ConfigPlaces ConfigPlaces::standard()
{
#ifdef Q_OS_WIN
    const QString fallback = QStringLiteral("c:/bkp");
#else
    const QString fallback = QStringLiteral("/etc/orvante");
#endif
    const QString configDir = qEnvironmentVariable("ORVANTE_CONFIG_DIR");
    if (!configDir.isEmpty())
        return {QDir(configDir).absolutePath(), fallback};
    return {QCoreApplication::applicationDirPath(), fallback};
}

ConfigFileError::ConfigFileError(const QString& message) : std::runtime_error(message.toStdString()) {}

QString locateConfigFile(const ConfigPlaces& places, const QString& fileName)
{
    for (const QString& folder : {places.executableFolder, places.fallbackFolder}) {
        if (folder.isEmpty())
            continue;
        const QString path = QDir(folder).filePath(fileName);
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

QString readFirstLine(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ConfigFileError(QStringLiteral("Não foi possível abrir o arquivo %1: %2")
                                  .arg(QDir::toNativeSeparators(path), file.errorString()));
    // The files are short; reading to the first line feed byte by byte keeps the line exactly as
    // written, whatever follows it.
    QByteArray line;
    char c = 0;
    for (;;) {
        const qint64 got = file.read(&c, 1);
        if (got < 0)
            throw ConfigFileError(QStringLiteral("Não foi possível ler o arquivo %1: %2")
                                      .arg(QDir::toNativeSeparators(path), file.errorString()));
        if (got == 0 || c == '\n')
            break;
        line.append(c);
    }
    if (c == '\n' && line.endsWith('\r'))
        line.chop(1);
    return QString::fromLocal8Bit(line);
}

}  // namespace orv::app
