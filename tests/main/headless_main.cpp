// Test entry: every suite runs headless unless the caller chose drivers.
#include <gtest/gtest.h>

#include "harness/headless_game.h"

int main(int argc, char** argv) {
    UseHeadlessDrivers();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
