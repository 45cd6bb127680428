#include <gtest/gtest.h>

#include "frame/text_file.h"
#include "tests/fake_host.h"

namespace {

// Every test starts on an empty host, with no failure left recorded by the test before.
class FreshHost : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& /*test*/) override {
        FakeReset();
        (void)TakeIo();
    }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshHost);
    return RUN_ALL_TESTS();
}
