// Where a conversion puts its files on the disk: at the points where they change hands, so that
// a power cut never leaves an index entry without its block or an index without its entries,
// and no more often than that.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/driver.h"
#include "tests/fake_host.h"
#include "tests/unit/test_files.h"

namespace {

constexpr std::string_view SavedName = "C:\\MAIL\\MAIL.sav";

std::string Messages(int count) {
    std::string saved;
    for (int i = 0; i < count; ++i) {
        saved += Crlf({"|OLX$SOM|", "From: Sender " + std::to_string(i),
                       "Subject: Number " + std::to_string(i), "", "body " + std::to_string(i),
                       "closing"});
    }
    return saved;
}

bool Is(const std::string& call, std::string_view operation, std::string_view name) {
    return call == std::string(operation) + " " + std::string(name);
}

// The number of the last call before end that is operation on name; npos for none.
std::size_t LastBefore(const std::vector<std::string>& calls, std::size_t end,
                       std::string_view operation, std::string_view name) {
    for (std::size_t i = end; i > 0; --i) {
        if (Is(calls[i - 1], operation, name)) return i - 1;
    }
    return std::string::npos;
}

// Gives what breaks the order of writes and flushes in a conversion's calls, empty when nothing.
std::string CheckFlushOrder(const std::vector<std::string>& calls) {
    std::string problems;
    std::size_t renames = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const std::string& call = calls[i];
        // Every index write but that of a new index's count line follows the flush of the last
        // text written before it.
        if (Is(call, "HostWriteAt", IndexName)) {
            const std::size_t text = LastBefore(calls, i, "HostWriteAt", TextName);
            const std::size_t flush = LastBefore(calls, i, "HostSyncData", TextName);
            if (text != std::string::npos && (flush == std::string::npos || flush < text)) {
                problems += "index written at call " + std::to_string(i + 1) +
                            " before the text was on the disk\n";
            }
        }
        if (call.starts_with("HostRename ")) {
            ++renames;
            const std::size_t copy = LastBefore(calls, i, "HostWriteAt", TempName);
            const std::size_t flush = LastBefore(calls, i, "HostSyncData", TempName);
            if (copy == std::string::npos || flush == std::string::npos || flush < copy) {
                problems += "renamed before the index copy was on the disk\n";
            }
        }
        if (Is(call, "HostErase", SwapName)) {
            const std::size_t flush = LastBefore(calls, i, "HostSyncDirectory", IndexName);
            const std::size_t rename = LastBefore(
                calls, i, "HostRename", std::string(TempName) + " " + std::string(IndexName));
            if (flush == std::string::npos || rename == std::string::npos || flush < rename) {
                problems += "old index erased before the renames were on the disk\n";
            }
        }
    }
    if (renames != 2) problems += "not two renames\n";
    const std::size_t date = LastBefore(calls, calls.size(), "HostSetFileTime", IndexName);
    const std::size_t flush = LastBefore(calls, calls.size(), "HostSyncFile", IndexName);
    const std::size_t close = LastBefore(calls, calls.size(), "HostClose", IndexName);
    if (date == std::string::npos || flush == std::string::npos || flush < date || close < flush) {
        problems += "the index's date was not put on the disk before it was closed\n";
    }
    return problems;
}

std::size_t CountOf(const std::vector<std::string>& calls, std::string_view prefix) {
    std::size_t count = 0;
    for (const auto& call : calls) count += call.starts_with(prefix) ? 1 : 0;
    return count;
}

}  // namespace

TEST(Durability, FilesGoToTheDiskWhereTheyChangeHandsAndNoMoreOften) {
    struct FlushCase {
        const char* label;
        int earlier;   // messages of an earlier run, 0 for none
        int messages;  // messages added
        std::size_t textFlushes;
    };
    // An index entry takes about 100 bytes: 64 KiB of them go out at once every 650 or so.
    const FlushCase cases[] = {
        {"a new folder", 0, 3, 1},
        {"added to an earlier pair", 2, 3, 1},
        {"more entries than the index buffer holds", 2, 1400, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        FreshHost();
        RunState run;
        if (c.earlier != 0) {
            FakePutFile(SavedName, Messages(c.earlier));
            ASSERT_EQ(RunUntilExit([&] { (void)ConvertFolder(run, "C:\\MAIL\\", "MAIL"); }),
                      NoExit);
        }
        FakePutFile(SavedName, Messages(c.messages));
        const std::size_t start = FakeCallCount();
        ASSERT_EQ(RunUntilExit([&] { (void)ConvertFolder(run, "C:\\MAIL\\", "MAIL"); }), NoExit);
        const std::vector<std::string> calls(FakeCalls().begin() + static_cast<long>(start),
                                             FakeCalls().end());
        EXPECT_EQ(CheckFlushOrder(calls), "");
        EXPECT_EQ(CountOf(calls, "HostSyncData " + std::string(TextName)), c.textFlushes);
        EXPECT_EQ(CountOf(calls, "HostSyncData " + std::string(TempName)), 1U);
        EXPECT_EQ(CountOf(calls, "HostSyncFile"), 1U);
        EXPECT_EQ(CountOf(calls, "HostSyncDirectory"), 1U);
        EXPECT_EQ(run.MessageCount, c.earlier + c.messages);
    }
}

TEST(Durability, AFolderWithNoNewMessageFlushesOnlyItsNewIndex) {
    FakePutFile(SavedName, Messages(2));
    RunState run;
    ASSERT_EQ(RunUntilExit([&] { (void)ConvertFolder(run, "C:\\MAIL\\", "MAIL"); }), NoExit);
    FakePutFile(SavedName, "no separator\r\n");
    const std::size_t start = FakeCallCount();
    ASSERT_EQ(RunUntilExit([&] { (void)ConvertFolder(run, "C:\\MAIL\\", "MAIL"); }), NoExit);
    const std::vector<std::string> calls(FakeCalls().begin() + static_cast<long>(start),
                                         FakeCalls().end());
    EXPECT_EQ(CheckFlushOrder(calls), "");
    EXPECT_EQ(CountOf(calls, "HostSyncData " + std::string(TextName)), 0U);
    EXPECT_EQ(CountOf(calls, "HostOpen " + std::string(TextName) + " ReadWrite"), 0U);
}
