/*
 * Resets the in-memory host, opens prepared files on it and collects their lines for the tests.
 */
#include "tests/unit/test_files.h"

#include <gtest/gtest.h>

#include "tests/fake_host.h"

void FreshHost() {
    FakeReset();
    (void)TakeIo();
}

void OpenOn(TextFile& file, std::string_view name, std::string_view bytes) {
    FakePutFile(name, bytes);
    Assign(file, name);
    OpenRead(file);
    // A failed ASSERT leaves only this function; the calling test goes on.
    ASSERT_FALSE(IoFailed());
}

std::vector<std::string> ReadAll(TextFile& file, std::size_t limit) {
    std::vector<std::string> lines;
    while (!AtEnd(file) && lines.size() < limit) {
        lines.emplace_back();
        ReadLine(file, lines.back());
    }
    return lines;
}
