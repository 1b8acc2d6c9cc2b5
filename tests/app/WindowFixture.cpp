/*
 * Implements the window fixture and the shared helpers. SetUp creates the exe and bkp folders in a
 * fresh temporary directory, points the load history there and resets the central server.
 * createWindow builds the window from those folders, and showWindow waits until it is active and
 * the server has answered. waitForCentral processes events until isWaitingForCentral is false or
 * the timeout passes, so the refresh helpers return only after the server's answer has been
 * handled.
 */
#include "tests/app/WindowFixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include "app/TerminalGrid.h"

namespace orv::test {

QString qs(const std::string& text) { return QString::fromStdString(text); }

bool waitForCentral(app::MainWindow& w, int timeoutMs)
{
    return QTest::qWaitFor([&] { return !w.isWaitingForCentral(); }, timeoutMs);
}

void refreshTick(app::MainWindow& w)
{
    w.onRefreshTick();
    EXPECT_TRUE(waitForCentral(w));
}

void refreshClick(app::MainWindow& w)
{
    w.onRefreshClicked();
    EXPECT_TRUE(waitForCentral(w));
}

void WindowFixture::SetUp()
{
    ASSERT_TRUE(folder.isValid());
    QDir().mkpath(folder.filePath(QStringLiteral("exe")));
    QDir().mkpath(folder.filePath(QStringLiteral("bkp")));
    historyPath = folder.filePath(QStringLiteral("historico.sqlite")).toStdString();
    resetCentral();
}

void WindowFixture::TearDown()
{
    // The window is destroyed here, before the fixture's members such as the recorded messages and
    // the temporary folder.
    window_.reset();
}

app::ConfigPlaces WindowFixture::places() const
{
    return {folder.filePath(QStringLiteral("exe")), folder.filePath(QStringLiteral("bkp"))};
}

void WindowFixture::writeConfig(const char* place, const char* name, const QByteArray& content)
{
    QFile file(folder.filePath(QString::fromLatin1(place) + u'/' + QString::fromLatin1(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

void WindowFixture::configureCentral()
{
    // sys.txt holds the central server's address followed by CRLF.
    writeConfig("exe", "sys.txt", QByteArray::fromStdString(central()) + "\r\n");
    writeConfig("exe", "banco.txt", "varzelo\n");
}

app::MainWindow& WindowFixture::createWindow()
{
    app::StartupOptions options;
    options.places = places();
    options.settings.historyPath = historyPath;
    window_ = std::make_unique<app::MainWindow>(messages, options);
    return *window_;
}

void WindowFixture::showWindow()
{
    window_->show();
    window_->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    // The grid is open once the central server has answered its first read.
    EXPECT_TRUE(waitForCentral(*window_));
    window_->terminalGrid->setFocus();
    QCoreApplication::processEvents();
}

}  // namespace orv::test
