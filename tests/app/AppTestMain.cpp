#include <QApplication>

#include <gtest/gtest.h>

// Widgets need an application object for the whole run; the test executables bring this main
// instead of gtest's.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ORVANTE"));
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
