// The scratch area of the Windows host tests: a fresh directory under the system's temporary
// directory that the process works in, files put there with their attributes, and runs of
// refolder.exe or refolder-mail.exe with an exact command line.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Makes the scratch area and moves the process into it; false when that fails.
[[nodiscard]] bool EnterScratch();
// Leaves the scratch area and removes it with everything in it.
void LeaveScratch();

// A fresh, empty directory inside the working directory: its system path and its DOS path.
struct TestDir {
    std::wstring Wide;
    std::string Dos;
    [[nodiscard]] std::wstring WidePath(std::wstring_view name) const;
    [[nodiscard]] std::string DosPath(std::string_view name) const;
};
[[nodiscard]] TestDir FreshDir();

// Puts a file of these bytes, then gives it the attributes (FILE_ATTRIBUTE_NORMAL for none).
void PutFile(const std::wstring& path, std::string_view bytes,
             DWORD attributes = FILE_ATTRIBUTE_NORMAL);
// The bytes of a file read with the system's own calls; empty when it does not open.
[[nodiscard]] std::string FileBytes(const std::wstring& path);
// The names in a directory as the system spells them, sorted; "." and ".." left out.
[[nodiscard]] std::vector<std::wstring> NamesIn(const std::wstring& directory);
// Removes a directory with everything in it, read-only files too.
void RemoveTree(const std::wstring& directory);

// A run of refolder.exe: what it wrote to standard output and its exit code.
struct ProgramRun {
    std::string Output;
    DWORD ExitCode = 0;
    bool Started = false;
};

// Starts refolder.exe, or another program beside this test program, with exactly this command
// line, in directory, with these "NAME=value" entries added to the environment. Standard output
// and standard error go to one pipe.
[[nodiscard]] ProgramRun RunProgram(const std::wstring& commandLine, const std::wstring& directory,
                                    const std::vector<std::wstring>& environment = {},
                                    std::wstring_view program = L"refolder.exe");
// The path of refolder.exe, or of another program beside this test program.
[[nodiscard]] std::wstring ProgramPath(std::wstring_view program = L"refolder.exe");
