// Where the program looks for sys.txt and banco.txt: beside itself, unless ORVANTE_CONFIG_DIR
// points it at a folder of its own (the demo's), which then stands in for that place.
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/StartupConfig.h"
#include "tests/app/ScopedEnv.h"

namespace {

using orv::app::ConfigPlaces;

TEST(ConfigFolder, VariableTakesThePlaceOfTheExecutableFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString beside = QCoreApplication::applicationDirPath();
    const QByteArray folder = dir.path().toLocal8Bit();
    const struct {
        const char* value;
        QString firstPlace;
    } cases[] = {
        {nullptr, beside},
        {"", beside},
        {folder.constData(), dir.path()},
        // A relative folder is taken from where the program was started.
        {"demo-config", QDir::current().absoluteFilePath(QStringLiteral("demo-config"))},
    };
    for (const auto& c : cases) {
        orv::test::ScopedEnv variable("ORVANTE_CONFIG_DIR", c.value);
        const ConfigPlaces places = ConfigPlaces::standard();
        EXPECT_EQ(places.executableFolder, c.firstPlace) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(places.fallbackFolder, QStringLiteral("/etc/orvante"));
    }
}

}  // namespace
