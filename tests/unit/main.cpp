#include <gtest/gtest.h>

#include "tests/unit/test_files.h"

namespace {

// Every test starts on an empty host, with no failure left recorded by the test before.
class StartOnFreshHost : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& /*test*/) override { ::FreshHost(); }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new StartOnFreshHost);
    return RUN_ALL_TESTS();
}
