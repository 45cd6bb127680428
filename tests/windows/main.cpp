#include <gtest/gtest.h>

#include <cstdio>

#include "tests/windows/windows_scratch.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The host reads the working directory once, so the process moves before any host call.
    if (!EnterScratch()) {
        (void)std::fprintf(stderr, "cannot make the scratch directory\n");
        LeaveScratch();
        return 1;
    }
    const int result = RUN_ALL_TESTS();
    LeaveScratch();
    return result;
}
