#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/MainWindow.h"
#include "tests/app/RecordingMessages.h"
#include "tests/support/Rig.h"

namespace orv::test {

// A window started against the rig's central server, with its configuration files in a
// temporary executable folder and fallback folder, and its boxes recorded.
class WindowFixture : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a configuration file into the executable folder ("exe") or the fallback one ("bkp").
    void writeConfig(const char* place, const char* name, const QByteArray& content);
    // sys.txt naming the central server and banco.txt naming "varzelo", beside the executable.
    void configureCentral();

    // Creates the window (which runs its start-up) with the environment's passwords.
    app::MainWindow& createWindow();
    // Shows the window, makes it active and gives the grid the focus.
    void showWindow();

    app::MainWindow& window() { return *window_; }
    app::ConfigPlaces places() const;

    RecordingMessages messages;
    QTemporaryDir folder;
    // The load history the window writes: in the temporary folder, never the user's own.
    std::string historyPath;

private:
    std::unique_ptr<app::MainWindow> window_;
};

QString qs(const std::string& text);

// Processes events until the window's reads and applies sent to the central server have been
// answered and handled.
bool waitForCentral(app::MainWindow& w, int timeoutMs = 30000);
// A refresh tick, or the operator's click on the refresh button, and the server's answer.
void refreshTick(app::MainWindow& w);
void refreshClick(app::MainWindow& w);


}  // namespace orv::test
