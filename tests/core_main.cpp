#include <QCoreApplication>

#include <gtest/gtest.h>

// Core tests need Qt's event loop for the child reaper, nothing with a window.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
