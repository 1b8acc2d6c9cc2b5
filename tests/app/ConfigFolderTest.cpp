// Where the program looks for sys.txt and banco.txt: beside itself, unless ORVANTE_CONFIG_DIR
// points it at a folder of its own (the demo's), which then stands in for that place.
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <optional>

#include <gtest/gtest.h>

#include "app/StartupConfig.h"

namespace {

using orv::app::ConfigPlaces;

// ORVANTE_CONFIG_DIR set (or unset) for one scope.
class ConfigDirVariable {
public:
    explicit ConfigDirVariable(const std::optional<QByteArray>& value)
        : had_(qEnvironmentVariableIsSet(kName)), old_(qgetenv(kName))
    {
        if (value)
            qputenv(kName, *value);
        else
            qunsetenv(kName);
    }
    ~ConfigDirVariable()
    {
        if (had_)
            qputenv(kName, old_);
        else
            qunsetenv(kName);
    }

private:
    static constexpr const char* kName = "ORVANTE_CONFIG_DIR";
    bool had_;
    QByteArray old_;
};

TEST(ConfigFolder, VariableTakesThePlaceOfTheExecutableFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString beside = QCoreApplication::applicationDirPath();
    const struct {
        std::optional<QByteArray> value;
        QString firstPlace;
    } cases[] = {
        {std::nullopt, beside},
        {QByteArray(""), beside},
        {dir.path().toLocal8Bit(), dir.path()},
        // A relative folder is taken from where the program was started.
        {QByteArray("demo-config"), QDir::current().absoluteFilePath(QStringLiteral("demo-config"))},
    };
    for (const auto& c : cases) {
        ConfigDirVariable variable(c.value);
        const ConfigPlaces places = ConfigPlaces::standard();
        EXPECT_EQ(places.executableFolder, c.firstPlace) << c.value.value_or("(unset)").constData();
        EXPECT_EQ(places.fallbackFolder, QStringLiteral("/etc/orvante"));
    }
}

}  // namespace
