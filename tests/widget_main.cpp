#include "app/tapplication.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <gtest/gtest.h>

// Widget tests run on the offscreen platform inside the program's own application object,
// on one screen of 1600x1000 at 0,0: the size the tests of the real program give their
// virtual display, with room for the layout's place (the platform's own 800x800 has none).
int main(int argc, char** argv)
{
    // In the current folder; a test run as another user (test_settings_posix.cpp) may not
    // write there and takes the temporary folder.
    QTemporaryFile screens(QStringLiteral("offscreen-screen-XXXXXX.json"));
    if (!screens.open()) {
        screens.setFileTemplate(QDir::tempPath() + QStringLiteral("/offscreen-screen-XXXXXX.json"));
        screens.open();
    }
    if (screens.isOpen()) {
        screens.write(R"({"synchronousWindowSystemEvents": false, "windowFrameMargins": true, "screens": [
            {"name": "OffscreenScreen", "x": 0, "y": 0, "width": 1600, "height": 1000,
             "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        screens.close();
    }
    // Named by its whole path, which holds wherever the test's child runs, except where that
    // has a drive letter: the platform's name and arguments are split at ':'.
    QString path = QFileInfo(screens.fileName()).absoluteFilePath();
    if (path.contains(QLatin1Char(':')))
        path = QDir::current().relativeFilePath(path);
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(path));
    TApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
