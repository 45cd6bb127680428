// A failed file operation is recorded, not acted on; the next CheckIo turns it into error 7.
// Only the two probes take their own failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "frame/driver.h"
#include "reading/saved_folder.h"
#include "runtime/errors.h"
#include "runtime/text_file.h"
#include "tests/fake_host.h"
#include "tests/unit/test_files.h"
#include "writing/index_file.h"

namespace {

constexpr std::string_view SavedName = "C:\\MAIL\\MAIL.sav";

const std::string ErrorBlock7 =
    "\n\aError encountered:\nError opening, closing, or renaming a file.  Original may be "
    "renamed!\n\nUsage:  REFOLDER folders(s)_to_convert[.SAV]\n";

}  // namespace

TEST(CheckIo, TurnsAFailedFileOperationIntoError7) {
    struct FaultCase {
        std::string_view name;
        std::function<void(TextFile&)> operation;  // on "C:\A.TXT", which exists
        std::size_t failAt;                        // the host call that fails
    };
    const FaultCase cases[] = {
        {"open for reading", [](TextFile& f) { OpenRead(f); }, 1},
        {"open for appending", [](TextFile& f) { OpenAppend(f); }, 1},
        {"close",
         [](TextFile& f) {
             OpenRead(f);
             Close(f);
         },
         2},
        {"create",
         [](TextFile& f) {
             Assign(f, "C:\\NEW.TXT");
             OpenWrite(f);
         },
         1},
        {"rename", [](TextFile& f) { Rename(f, "C:\\B.TXT"); }, 1},
        {"erase", [](TextFile& f) { Erase(f); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FreshHost();
        FakePutFile("C:\\A.TXT", "a\r\n");
        TextFile file;
        Assign(file, "C:\\A.TXT");
        FakeFailAt(c.failAt);
        EXPECT_EQ(RunUntilExit([&] { c.operation(file); }), NoExit);  // nothing happens yet
        EXPECT_EQ(FakeCallCount(), c.failAt);
        EXPECT_TRUE(IoFailed());
        EXPECT_EQ(RunUntilExit([] { CheckIo(); }), 7);
        EXPECT_EQ(FakeOutput(), ErrorBlock7);
        EXPECT_FALSE(IoFailed());  // taken by CheckIo
        EXPECT_EQ(FakeListFiles("C:"), std::vector<std::string>{"A.TXT"});
        EXPECT_EQ(FakeOpenHandleCount(), 0U);
    }
}

TEST(CheckIo, LetsTheRunGoOnWhenNothingFailed) {
    EXPECT_EQ(RunUntilExit([] { CheckIo(); }), NoExit);
    EXPECT_EQ(FakeOutput(), "");
}

TEST(Probes, TakeTheirOwnFailureAndNeverCutAnExistingFile) {
    struct ProbeCase {
        std::string_view name;
        std::string_view file;  // the probed file
        bool present;
        int exitCode;
    };
    // The probe's open is made to fail: a missing file is created as usual, and an existing one
    // is refused by the create that never replaces, so nothing of it is lost.
    const ProbeCase cases[] = {
        {"index", IndexName, false, NoExit},
        {"index", IndexName, true, 7},
        {"temp", TempName, false, NoExit},
        {"temp", TempName, true, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.present ? " present" : " missing"));
        FreshHost();
        FakeMakeDirectory("C:\\MAIL");
        const std::string before = Crlf({"00003"});
        if (c.present) FakePutFile(c.file, before);
        FakeFailAt(1);
        TextFile file;
        std::uint16_t count = 9;
        EXPECT_EQ(RunUntilExit([&] {
                      if (c.name == "index") {
                          OpenIndex(file, MailFolder, count);
                      } else {
                          CreateTemp(file, MailFolder);
                      }
                  }),
                  c.exitCode);
        EXPECT_EQ(FakeCalls().front().substr(0, 8), "HostOpen");
        EXPECT_FALSE(IoFailed());
        Close(file);
        (void)TakeIo();
        if (c.present) {
            EXPECT_EQ(FakeFileBytes(c.file), before);
        } else {
            EXPECT_EQ(FakeFileBytes(c.file), c.name == "index" ? Crlf({"00000"}) : "");
        }
    }
}

TEST(Probes, AreNotMadeWhileAReadFailureIsRecorded) {
    FakeMakeDirectory("C:\\MAIL");
    RecordIo(5);
    TextFile index;
    std::uint16_t count = 0;
    EXPECT_EQ(RunUntilExit([&] { OpenIndex(index, MailFolder, count); }), 7);
    EXPECT_EQ(FakeCallCount(), 0U);
    EXPECT_EQ(FakeListFiles("C:\\MAIL"), std::vector<std::string>{});
}

// Every file operation of one folder's conversion, failed in turn: the run either stops with
// error 7, or the failure was one that may pass (the date copy, a probe of a file that is not
// there) and the folder is converted in full. No mail is ever lost.
TEST(ConvertFolder, LosesNoMailWhicheverFileOperationFails) {
    const std::string saved =
        Crlf({"preamble", "|OLX$SOM|", "From: Jane", "Subject: One", "", "b1", "b2", "closing",
              "|OLX$SOM|", "From: Joe", "", "c1", "closing"});
    const std::string oldText = Crlf({" A", ":0", ":", ":", "", "", "", "1", "old"});
    const std::string oldEntry = Crlf(
        {"0", std::string(25, 'o'), std::string(25, 't'), "1      ", std::string(25, 's'), "Y "});
    struct SweepCase {
        bool earlierRun;                   // a ".cnf" and ".idx" are there already
        std::vector<std::string> mayPass;  // the failing calls that need not stop the run
    };
    const SweepCase cases[] = {
        {true, {"HostOpen C:\\MAIL\\MAIL.tmp ReadWrite", "HostGetFileTime", "HostSetFileTime"}},
        {false,
         {"HostOpen C:\\MAIL\\MAIL.tmp ReadWrite", "HostOpen C:\\MAIL\\MAIL.idx Read",
          "HostFindFirst C:\\MAIL\\MAIL.cnf", "HostGetFileTime", "HostSetFileTime"}},
    };
    for (const auto& c : cases) {
        const auto setUp = [&] {
            FreshHost();
            FakePutFile(SavedName, saved);
            if (c.earlierRun) {
                FakePutFile(TextName, oldText + "\x1A");
                FakePutFile(IndexName, Crlf({"00001"}) + oldEntry);
            }
        };
        const auto convert = [] {
            RunState run;
            return RunUntilExit([&] { (void)ConvertFolder(run, "C:\\MAIL\\", "MAIL"); });
        };
        setUp();
        ASSERT_EQ(convert(), NoExit);
        const std::vector<std::string> calls = FakeCalls();
        const auto goodText = FakeFileBytes(TextName);
        const auto goodIndex = FakeFileBytes(IndexName);
        ASSERT_EQ(goodIndex->substr(0, 7), c.earlierRun ? "00003\r\n" : "00002\r\n");
        ASSERT_EQ(FakeListFiles("C:\\MAIL"),
                  (std::vector<std::string>{"MAIL.CNF", "MAIL.IDX", "MAIL.SAV"}));

        for (std::size_t n = 1; n <= calls.size(); ++n) {
            SCOPED_TRACE((c.earlierRun ? "earlier run, failing call " : "failing call ") +
                         std::to_string(n) + ": " + calls[n - 1]);
            setUp();
            FakeFailAt(n);
            const int exitCode = convert();
            EXPECT_EQ(FakeFileBytes(SavedName), saved);
            if (exitCode == NoExit) {
                EXPECT_TRUE(std::any_of(
                    c.mayPass.begin(), c.mayPass.end(),
                    [&](const std::string& call) { return calls[n - 1].starts_with(call); }));
                EXPECT_EQ(FakeFileBytes(TextName), goodText);
                EXPECT_EQ(FakeFileBytes(IndexName), goodIndex);
                EXPECT_EQ(FakeListFiles("C:\\MAIL"),
                          (std::vector<std::string>{"MAIL.CNF", "MAIL.IDX", "MAIL.SAV"}));
                EXPECT_EQ(FakeOutput(), "");
                continue;
            }
            EXPECT_EQ(exitCode, 7);
            EXPECT_EQ(FakeOutput(), ErrorBlock7);
            if (!c.earlierRun) continue;
            // The old text stays in front of whatever was added.
            const auto text = FakeFileBytes(TextName);
            ASSERT_TRUE(text.has_value());
            EXPECT_EQ(text->substr(0, oldText.size()), oldText);
            // The old entry is still in one of the index's files.
            bool kept = false;
            for (const auto name : {IndexName, SwapName, TempName}) {
                const auto bytes = FakeFileBytes(name);
                kept = kept || (bytes && bytes->find(oldEntry) != std::string::npos);
            }
            EXPECT_TRUE(kept);
        }
    }
}
