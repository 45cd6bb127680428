#include "reading/saved_folder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/fake_host.h"
#include "tests/unit/test_files.h"

namespace {

constexpr std::string_view SavedName = "C:\\MAIL\\MAIL.SAV";
constexpr std::string_view Path = "C:\\MAIL\\MAIL";
constexpr std::string_view TempName = "C:\\MAIL\\MAIL.tmp";

}  // namespace

TEST(OpenSavedFolder, StandsAtTheFirstHeaderLine) {
    struct OpenCase {
        std::string text;
        std::string next;  // empty: at the end
    };
    const OpenCase cases[] = {
        {Crlf({"preamble", "more", "|OLX$SOM|", "From: A"}), "From: A"},
        {Crlf({"|OLX$SOM|", "From: A"}), "From: A"},
        {Crlf({"|OLX$SOM| ", "From: A"}), ""},  // not a separator: read to the end
        {Crlf({"no", "separator"}), ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        FreshHost();
        FakePutFile(SavedName, c.text);
        TextFile savedFolder;
        EXPECT_EQ(RunUntilExit([&] { OpenSavedFolder(savedFolder, Path); }), NoExit);
        EXPECT_EQ(AtEnd(savedFolder), c.next.empty());
        std::string line;
        ReadLine(savedFolder, line);
        EXPECT_EQ(line, c.next);
    }
}

TEST(OpenSavedFolder, StopsWithError7WhenTheFolderCannotBeOpened) {
    TextFile savedFolder;
    EXPECT_EQ(RunUntilExit([&] { OpenSavedFolder(savedFolder, Path); }), 7);
}

TEST(StageBody, CopiesTheBodyButItsClosingLineAndConsumesTheNextSeparator) {
    const std::string long300(300, 'L');
    struct StageCase {
        std::string body;  // what follows the header's empty line
        std::string staged;
        std::uint64_t lineCount;
        std::string next;  // the line the folder then stands at; empty: at its end
    };
    const StageCase cases[] = {
        {Crlf({"b1", "b2", "b3", "|OLX$SOM|", "From: X"}), Crlf({"b1", "b2"}), 2, "From: X"},
        {Crlf({"b1", "b2", "b3"}), Crlf({"b1", "b2"}), 2, ""},
        {"b1\r\nb2\r\nb3", Crlf({"b1", "b2"}), 2, ""},
        // A separator that is the file's last line closes the message itself.
        {Crlf({"b1", "b2", "b3", "|OLX$SOM|"}), Crlf({"b1", "b2", "b3"}), 3, ""},
        {Crlf({"b1", "|OLX$SOM|", "From: X"}), "", 0, "From: X"},
        {Crlf({"b1"}), Crlf({"b1"}), 1, ""},
        {"", Crlf({""}), 1, ""},  // the header ran to the end of the file
        {Crlf({"b1", "|OLX$SOM| ", "b3"}), Crlf({"b1", "|OLX$SOM| "}), 2, ""},
        {Crlf({"b1", "|olx$som|", "b3"}), Crlf({"b1", "|olx$som|"}), 2, ""},
        // No body at all: the separator begins the next message, which stays whole.
        {Crlf({"|OLX$SOM|", "From: X", "", "x1", "x2"}), "", 0, "From: X"},
        {Crlf({"|OLX$SOM|"}), "", 0, ""},
        {Crlf({"b1", "b2"}) + "\x1A" + Crlf({"hidden", "|OLX$SOM|"}), Crlf({"b1"}), 1, ""},
        {Crlf({long300, "b2", "|OLX$SOM|"}), Crlf({long300.substr(0, 255), "b2"}), 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        FreshHost();
        TextFile savedFolder;
        OpenOn(savedFolder, SavedName, c.body);
        TextFile temp;
        Assign(temp, TempName);
        OpenWrite(temp);
        EXPECT_EQ(StageBody(savedFolder, temp), c.lineCount);
        Close(temp);
        EXPECT_EQ(FakeFileBytes(TempName), c.staged);
        EXPECT_EQ(AtEnd(savedFolder), c.next.empty());
        std::string line;
        ReadLine(savedFolder, line);
        EXPECT_EQ(line, c.next);
        EXPECT_FALSE(IoFailed());
    }
}

TEST(StageBody, CountsABodyOfMoreThan65535Lines) {
    std::string body;
    for (int i = 0; i < 70002; ++i) body += "line\r\n";
    TextFile savedFolder;
    OpenOn(savedFolder, SavedName, body);
    TextFile temp;
    Assign(temp, TempName);
    OpenWrite(temp);
    EXPECT_EQ(StageBody(savedFolder, temp), 70001U);
    Close(temp);
    EXPECT_EQ(FakeFileBytes(TempName)->size(), 70001U * 6);
}

TEST(CreateTemp, MakesANewTempFileOrStopsTheRun) {
    struct TempCase {
        std::optional<std::string> leftover;
        bool readOnly;
        int exitCode;
    };
    const TempCase cases[] = {
        {std::nullopt, false, NoExit},
        {"an index copy", false, 5},
        {"an index copy", true, 7},  // the probe cannot open it and the create finds it there
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exitCode);
        FreshHost();
        FakeMakeDirectory("C:\\MAIL");
        if (c.leftover) FakePutFile(TempName, *c.leftover, c.readOnly);
        TextFile temp;
        EXPECT_EQ(RunUntilExit([&] { CreateTemp(temp, Path); }), c.exitCode);
        EXPECT_EQ(FakeFileBytes(TempName), c.leftover ? *c.leftover : "");
        EXPECT_EQ(temp.Mode == FileMode::Writing, c.exitCode == NoExit);
    }
}

TEST(CreateTemp, ReportsAReadFailureBeforeItProbes) {
    FakeMakeDirectory("C:\\MAIL");
    RecordIo(5);
    TextFile temp;
    EXPECT_EQ(RunUntilExit([&] { CreateTemp(temp, Path); }), 7);
    EXPECT_EQ(FakeListFiles("C:\\MAIL"), std::vector<std::string>{});
    EXPECT_EQ(FakeCallCount(), 0U);
}
