// Files on Windows: the read-only attribute, the erase that frees its name, file times, drives.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "host/host.h"
#include "tests/host/host_files.h"
#include "tests/windows/windows_scratch.h"

namespace {

// Another program holding a file open, as a virus scanner or the search indexer does.
HANDLE Hold(const std::wstring& path, DWORD share) {
    // OPEN_EXISTING means a missing file is never created. The share mask decides what others may
    // do while the handle is open, and the caller must close it.
    return CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
}

// Only "file not found" counts as free. A file whose delete is pending answers with a different
// error, so its name still counts as taken. GetLastError is read only after the attribute call has
// failed.
bool NameTaken(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES ||
           GetLastError() != ERROR_FILE_NOT_FOUND;
}

std::string SecondDrive() {
    // getenv gives null for an unset variable; that becomes an empty text, on which the drive test
    // skips its second half.
    const char* drive = std::getenv("REFOLDER_TEST_SECOND_DRIVE");
    return drive == nullptr ? std::string() : std::string(drive);
}

}  // namespace

TEST(WindowsFiles, TheReadOnlyAttributeIsReadOnly) {
    const auto dir = FreshDir();
    PutFile(dir.WidePath(L"mail.cnf"), "old\r\n", FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(Opens(dir.DosPath("MAIL.CNF"), HostAccess::Read));
    EXPECT_FALSE(Opens(dir.DosPath("MAIL.CNF"), HostAccess::ReadWrite));
    EXPECT_FALSE(CreateThroughHost(dir.DosPath("MAIL.CNF"), "new\r\n"));
    EXPECT_NE(HostErase(dir.DosPath("MAIL.CNF")), 0);
    // Neither the refused create nor the refused erase may have touched the contents.
    EXPECT_EQ(FileBytes(dir.WidePath(L"mail.cnf")), "old\r\n");
    // A rename replaces nothing, and a read-only file may be renamed, as on DOS; with no saved
    // folder to spell it like, the new name is spelled as given.
    PutFile(dir.WidePath(L"mail.idx"), "00000\r\n");
    // Refused because the target name exists; mail.idx therefore keeps its name and its lower case
    // in the listing below.
    EXPECT_NE(HostRename(dir.DosPath("MAIL.IDX"), dir.DosPath("MAIL.CNF")), 0);
    EXPECT_EQ(HostRename(dir.DosPath("MAIL.CNF"), dir.DosPath("MAIL.SWP")), 0);
    EXPECT_EQ(NamesIn(dir.Wide), (std::vector<std::wstring>{L"MAIL.SWP", L"mail.idx"}));
    EXPECT_EQ(FileBytes(dir.WidePath(L"MAIL.SWP")), "old\r\n");
}

TEST(WindowsFiles, AnEraseWaitsBrieflyForAReaderThenFreesTheName) {
    const auto dir = FreshDir();
    ASSERT_TRUE(CreateThroughHost(dir.DosPath("MAIL.TMP"), "body\r\n"));
    const std::wstring path = dir.WidePath(L"MAIL.TMP");
    // A reader that shares nothing and lets go after a moment.
    HANDLE reader = Hold(path, FILE_SHARE_READ);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    // The thread starts only after the handle is known to be good: an ASSERT that returned past an
    // unjoined std::thread would end the whole program.
    std::thread letGo([reader] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        CloseHandle(reader);
    });
    // The reader's share mask lacks FILE_SHARE_DELETE, so Windows refuses the erase until the
    // handle closes after about 150 ms. Success here means the host kept trying that long.
    EXPECT_EQ(HostErase(dir.DosPath("MAIL.TMP")), 0);
    letGo.join();
    EXPECT_FALSE(NameTaken(path));
    EXPECT_TRUE(CreateThroughHost(dir.DosPath("MAIL.TMP"), "next\r\n"));
}

TEST(WindowsFiles, AnEraseNeverLeavesItsNameDeletePending) {
    const auto dir = FreshDir();
    const std::wstring path = dir.WidePath(L"MAIL.TMP");
    struct HolderCase {
        const char* label;
        DWORD share;
    };
    const HolderCase cases[] = {
        {"a reader that lets others erase", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
        {"a reader that does not", FILE_SHARE_READ | FILE_SHARE_WRITE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(CreateThroughHost(dir.DosPath("MAIL.TMP"), "body\r\n"));
        HANDLE reader = Hold(path, c.share);
        ASSERT_NE(reader, INVALID_HANDLE_VALUE);
        const auto started = std::chrono::steady_clock::now();
        const int code = HostErase(dir.DosPath("MAIL.TMP"));
        // A holder that does not let go must not stall the erase: it has to give its answer within
        // five seconds.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
        // Either the name is free at once, or the erase fails and the file stays whole.
        if (code == 0) {
            // The reader is still open here. If the erase had only marked the file for deletion,
            // the name would still be taken and the create below would fail.
            EXPECT_FALSE(NameTaken(path));
            EXPECT_TRUE(CreateThroughHost(dir.DosPath("MAIL.TMP"), "next\r\n"));
            CloseHandle(reader);
            EXPECT_EQ(HostErase(dir.DosPath("MAIL.TMP")), 0);
        } else {
            // The reader has to go first, or the second erase could be refused for the same reason
            // as the first.
            CloseHandle(reader);
            if (NameTaken(path)) {
                EXPECT_EQ(FileBytes(path), "body\r\n");
                EXPECT_EQ(HostErase(dir.DosPath("MAIL.TMP")), 0);
            }
        }
        // Both branches end with an empty directory, from which the next row starts.
        EXPECT_EQ(NamesIn(dir.Wide), std::vector<std::wstring>{});
    }
}

TEST(WindowsFiles, FileTimesAreCopiedAtFullResolutionThroughAReadHandle) {
    const auto dir = FreshDir();
    PutFile(dir.WidePath(L"MAIL.IDX"), "00000\r\n");
    HostHandle handle = NoHandle;
    ASSERT_EQ(HostOpen(dir.DosPath("MAIL.IDX"), HostAccess::Read, handle), 0);
    // Windows file times count in steps of 100 ns, so the nanoseconds are a multiple of 100;
    // 123'456'789 could not come back unchanged.
    const HostFileTime set{1'000'000'001, 123'456'700};
    EXPECT_EQ(HostSetFileTime(handle, set), 0);
    EXPECT_EQ(HostClose(handle), 0);
    // Opening the file again makes the time come from the file and not from anything tied to the
    // first handle.
    ASSERT_EQ(HostOpen(dir.DosPath("MAIL.IDX"), HostAccess::Read, handle), 0);
    HostFileTime got;
    EXPECT_EQ(HostGetFileTime(handle, got), 0);
    EXPECT_EQ(HostClose(handle), 0);
    EXPECT_EQ(got.Seconds, set.Seconds);
    EXPECT_EQ(got.Nanoseconds, set.Nanoseconds);
}

TEST(WindowsTime, PackedZeroIsTheFirstOf1980InLocalTime) {
    struct ZoneCase {
        const char* zone;
        std::int64_t seconds;  // since 1970-01-01 00:00 universal time
    };
    // Midnight in New York is 05:00 universal time, so 18,000 seconds are added, giving
    // 315,550,800. Tokyo is nine hours ahead, so 32,400 are taken off, giving 315,500,400.
    const ZoneCase cases[] = {
        {"UTC", 315'532'800},
        {"America/New_York", 315'532'800 + 5 * 3600},
        {"Asia/Tokyo", 315'532'800 - 9 * 3600},
    };
    const char* zone = std::getenv("TZ");
    for (const auto& c : cases) {
        // The zone is fixed for the process by TZ, so one run checks at most one row; without a
        // matching row the test is skipped.
        if (zone == nullptr || std::string(zone) != c.zone) continue;
        const HostFileTime time = HostPackedTime(0);
        EXPECT_EQ(time.Seconds, c.seconds);
        EXPECT_EQ(time.Nanoseconds, 0);
        return;
    }
    GTEST_SKIP() << "no expected time for the zone " << (zone != nullptr ? zone : "(none)");
}

TEST(WindowsDrives, EachDriveHasItsOwnCurrentDirectory) {
    std::string directory;
    // The working directory is the current drive's.
    wchar_t working[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, working), 0U);
    const char current = HostCurrentDrive();
    // Clearing bit 0x20 turns a lower-case drive letter into upper case: 'c' is 0x63 and becomes
    // 0x43, 'C'.
    EXPECT_EQ(current, static_cast<char>(working[0] & ~0x20));
    ASSERT_EQ(HostCurrentDirectory(current, directory), 0);
    // Skipping 3 characters drops the drive, colon and backslash, since the host gives the
    // directory without them.
    EXPECT_EQ(std::wstring(directory.begin(), directory.end()), std::wstring(working + 3));

    // A drive that does not exist has none.
    for (char drive = 'Q'; drive >= 'M'; --drive) {
        const wchar_t root[] = {static_cast<wchar_t>(drive), L':', L'\\', L'\0'};
        // Looks for the first unused letter from Q down to M; if all of them are in use, this part
        // checks nothing.
        if (GetDriveTypeW(root) != DRIVE_NO_ROOT_DIR) continue;
        EXPECT_NE(HostCurrentDirectory(drive, directory), 0) << drive;
        EXPECT_EQ(SearchNames(std::string(1, drive) + ":*.*", EveryEntry),
                  std::vector<std::string>{});
        break;
    }

    const std::string second = SecondDrive();
    if (second.empty()) GTEST_SKIP() << "REFOLDER_TEST_SECOND_DRIVE names no second drive";
    const char drive = second.front();
    const std::wstring root = {static_cast<wchar_t>(drive), L':'};
    // Removes what an interrupted run may have left, because CreateDirectoryW fails when the
    // directory exists.
    RemoveTree(root + L"\\SUB");
    ASSERT_TRUE(CreateDirectoryW((root + L"\\SUB").c_str(), nullptr));
    // Not MAIL.SAV, which a command-line test running beside this one must not find in the root.
    PutFile(root + L"\\SUB\\note.sav", "in sub\r\n");
    // Both files have the same name but different bytes, so the text read back shows which
    // directory a path without a backslash was resolved in.
    PutFile(root + L"\\note.sav", "in root\r\n");
    // cmd.exe keeps each drive's current directory in an "=X:" entry of the environment.
    const std::wstring entry = L"=" + root;
    ASSERT_TRUE(SetEnvironmentVariableW(entry.c_str(), (root + L"\\SUB").c_str()));
    EXPECT_EQ(HostCurrentDirectory(drive, directory), 0);
    EXPECT_EQ(directory, "SUB");
    EXPECT_EQ(ReadThroughHost(std::string(1, drive) + ":NOTE.SAV"), "in sub\r\n");
    // A null value deletes the entry, after which the drive's current directory must be its root
    // again.
    ASSERT_TRUE(SetEnvironmentVariableW(entry.c_str(), nullptr));
    EXPECT_EQ(HostCurrentDirectory(drive, directory), 0);
    EXPECT_EQ(directory, "");
    EXPECT_EQ(ReadThroughHost(std::string(1, drive) + ":NOTE.SAV"), "in root\r\n");
    // This drive is not a scratch directory, so the test clears away its own files; the one in the
    // root lies outside SUB and is deleted separately.
    RemoveTree(root + L"\\SUB");
    DeleteFileW((root + L"\\note.sav").c_str());
}

TEST(WindowsFiles, FilesAndDirectoriesGoToTheDisk) {
    const auto dir = FreshDir();
    HostHandle handle = NoHandle;
    ASSERT_EQ(HostCreate(dir.DosPath("MAIL.IDX"), handle), 0);
    EXPECT_EQ(HostWriteAt(handle, 0, std::string_view("00000\r\n")), 0);
    EXPECT_EQ(HostSyncData(handle), 0);
    EXPECT_EQ(HostSyncFile(handle), 0);
    EXPECT_EQ(HostClose(handle), 0);
    // The argument is the path of the file, not that of the directory holding it.
    EXPECT_EQ(HostSyncDirectory(dir.DosPath("MAIL.IDX")), 0);
    EXPECT_EQ(FileBytes(dir.WidePath(L"MAIL.IDX")), "00000\r\n");
    // A finished index is dated and put on the disk through a handle open for reading.
    for (const HostAccess access : {HostAccess::Read, HostAccess::ReadWrite}) {
        ASSERT_EQ(HostOpen(dir.DosPath("MAIL.IDX"), access, handle), 0);
        // FlushFileBuffers needs write access, so the Read round checks that syncing succeeds even
        // when the file was opened for reading.
        EXPECT_EQ(HostSyncData(handle), 0);
        EXPECT_EQ(HostSyncFile(handle), 0);
        EXPECT_EQ(HostClose(handle), 0);
    }
}
