#include "app/tapplication.h"

#include <gtest/gtest.h>

// Widget tests run on the offscreen platform inside the program's own application object.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
