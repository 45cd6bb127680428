/*
 * Gives the tests a private directory tree, ways to fill and inspect it, and child processes that
 * run in it. EnterScratch makes the root and moves the process there; it has to succeed before
 * FreshDir can number directories below it, and LeaveScratch removes everything. These share the
 * root's path through one static string. The file helpers put "\\?\" before a path, which turns
 * off Windows' own path parsing, so they need full paths with backslashes. RunProgram reports
 * failure in its result and leaves the judgement to the test.
 */
#include "tests/windows/windows_scratch.h"

#include <algorithm>
#include <cstdio>

namespace {

// Empty until EnterScratch has made a directory, which is how LeaveScratch knows whether there is
// anything to remove.
std::wstring& Root() {
    static std::wstring root;
    return root;
}

std::string Ascii(std::wstring_view text) {
    return {text.begin(), text.end()};
}

}  // namespace

// Tries up to 1000 names, going on only when a name is taken. Process 1234 starts at 1234 * 7 =
// 8638, so it tries rfw08638 and then rfw08639. The names have eight characters, as many as a DOS
// name allows.
bool EnterScratch() {
    wchar_t temp[MAX_PATH];
    const DWORD length = GetTempPathW(MAX_PATH, temp);
    if (length == 0 || length >= MAX_PATH) return false;
    for (unsigned attempt = 0; attempt < 1000; ++attempt) {
        wchar_t name[32];
        (void)std::swprintf(name, 32, L"rfw%05lu", (GetCurrentProcessId() * 7 + attempt) % 100000);
        std::wstring root = std::wstring(temp) + name;
        if (CreateDirectoryW(root.c_str(), nullptr)) {
            // Recorded before the change of directory, so LeaveScratch can remove the directory
            // even if that change fails.
            Root() = root;
            return SetCurrentDirectoryW(root.c_str()) != 0;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
    }
    return false;
}

void LeaveScratch() {
    if (Root().empty()) return;
    wchar_t temp[MAX_PATH];
    // Windows does not remove a directory that is a process's current one, so the process steps
    // out first.
    if (GetTempPathW(MAX_PATH, temp) != 0) SetCurrentDirectoryW(temp);
    RemoveTree(Root());
}

std::wstring TestDir::WidePath(std::wstring_view name) const {
    return Wide + L"\\" + std::wstring(name);
}

std::string TestDir::DosPath(std::string_view name) const {
    return Dos + "\\" + std::string(name);
}

TestDir FreshDir() {
    // The count is never reset, so a test that asks several times gets a new directory each time:
    // t1, t2 and so on.
    static unsigned count = 0;
    const std::wstring name = L"t" + std::to_wstring(++count);
    TestDir dir;
    dir.Wide = Root() + L"\\" + name;
    CreateDirectoryW(dir.Wide.c_str(), nullptr);
    // The scratch area's path is plain ASCII, and DOS spells it in upper case.
    dir.Dos = Ascii(dir.Wide);
    std::transform(dir.Dos.begin(), dir.Dos.end(), dir.Dos.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
    return dir;
}

void PutFile(const std::wstring& path, std::string_view bytes, DWORD attributes) {
    // CREATE_ALWAYS fails on an existing hidden or read-only file, so its attributes are reset
    // first. For a new file this call fails without effect.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    // The "\\?\" form makes names that Windows would otherwise take for a device.
    const std::wstring full = L"\\\\?\\" + path;
    HANDLE file = CreateFileW(full.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        (void)std::fprintf(stderr, "cannot put %ls\n", path.c_str());
        return;
    }
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    // Attributes come after the bytes are written and the file is closed. A file that can't be
    // made is only reported on stderr.
    if (attributes != FILE_ATTRIBUTE_NORMAL) SetFileAttributesW(full.c_str(), attributes);
}

// Gives an empty string for a missing file as well as for an empty one, so an expected "" does not
// prove that the file exists.
std::string FileBytes(const std::wstring& path) {
    const std::wstring full = L"\\\\?\\" + path;
    HANDLE file = CreateFileW(full.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
}

std::vector<std::wstring> NamesIn(const std::wstring& directory) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    const std::wstring all = L"\\\\?\\" + directory + L"\\*";
    HANDLE find = FindFirstFileW(all.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring_view name(found.cFileName);
        if (name != L"." && name != L"..") names.emplace_back(name);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    // Sorts by UTF-16 units, so capitals come before small letters: "COM10" stands before "com1".
    // Expected lists must follow this order.
    std::sort(names.begin(), names.end());
    return names;
}

// Empties the directory from the bottom up, because RemoveDirectoryW takes only empty ones.
// Calling it for a missing directory does nothing.
void RemoveTree(const std::wstring& directory) {
    WIN32_FIND_DATAW found{};
    const std::wstring all = L"\\\\?\\" + directory + L"\\*";
    HANDLE find = FindFirstFileW(all.c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name(found.cFileName);
            if (name == L"." || name == L"..") continue;
            const std::wstring path = directory + L"\\" + name;
            const std::wstring full = L"\\\\?\\" + path;
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                RemoveTree(path);
            } else {
                // DeleteFileW refuses read-only files, which some tests create.
                SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(full.c_str());
            }
        } while (FindNextFileW(find, &found));
        // The search holds the directory open, so it must end before the directory can be removed.
        FindClose(find);
    }
    const std::wstring full = L"\\\\?\\" + directory;
    SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryW(full.c_str());
}

// Looks for the program beside the running test executable, whatever the current directory is.
std::wstring ProgramPath(std::wstring_view program) {
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self, length);
    return path.substr(0, path.find_last_of(L'\\') + 1) + std::wstring(program);
}

ProgramRun RunProgram(const std::wstring& commandLine, const std::wstring& directory,
                      const std::vector<std::wstring>& environment, std::wstring_view program) {
    ProgramRun run;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return run;
    // The child must inherit only the write end of the pipe; the read end stays with this process.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, 0, nullptr);

    // This process's environment with the entries added, as one block.
    std::wstring block;
    if (wchar_t* current = GetEnvironmentStringsW()) {
        // The block is a row of entries, each ended by a null, with one more null after the last.
        // The walk stops at that empty entry.
        for (const wchar_t* entry = current; *entry != L'\0'; entry += wcslen(entry) + 1) {
            block += entry;
            block += L'\0';
        }
        FreeEnvironmentStringsW(current);
    }
    for (const auto& entry : environment) {
        block += entry;
        block += L'\0';
    }
    block += L'\0';

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line it is given, so it gets a copy.
    std::wstring line = commandLine;
    const std::wstring path = ProgramPath(program);
    run.Started = CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, TRUE,
                                 CREATE_UNICODE_ENVIRONMENT, block.data(), directory.c_str(),
                                 &startup, &process) != 0;
    // While this process holds a write end, the pipe never reports its end and the read loop below
    // would not finish.
    CloseHandle(writeEnd);
    if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
    if (run.Started) {
        char buffer[4096];
        DWORD got = 0;
        // Reads to the end before waiting, since a child that fills the pipe would block and never
        // exit. The minute allowed below starts only after the output has ended.
        while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) {
            run.Output.append(buffer, got);
        }
        WaitForSingleObject(process.hProcess, 60'000);
        GetExitCodeProcess(process.hProcess, &run.ExitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(readEnd);
    return run;
}
