#include "app/tapplication.h"

#include <QTemporaryFile>

#include <gtest/gtest.h>

// Widget tests run on the offscreen platform inside the program's own application object,
// on one screen of 1600x1000 at 0,0: the size the tests of the real program give their
// virtual display, with room for the layout's place (the platform's own 800x800 has none).
int main(int argc, char** argv)
{
    QTemporaryFile screens;
    if (screens.open()) {
        screens.write(R"({"synchronousWindowSystemEvents": false, "windowFrameMargins": true, "screens": [
            {"name": "OffscreenScreen", "x": 0, "y": 0, "width": 1600, "height": 1000,
             "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        screens.close();
    }
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.fileName().toLocal8Bit());
    TApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
