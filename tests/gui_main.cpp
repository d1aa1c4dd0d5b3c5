#include <QGuiApplication>

#include <gtest/gtest.h>

// Tests of what has no window but needs fonts and the platform's key bindings: the
// offscreen platform gives both.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
