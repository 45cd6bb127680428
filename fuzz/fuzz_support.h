// What both fuzz targets share: scratch directories made once per process, and a walk of the
// reading path over a saved folder that checks what it reads.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// A directory of this process's own under /tmp, made before the first host call, with the DOS
// path of its folder F.
struct FuzzFolder {
    std::filesystem::path HostDirectory;
    std::string DosFolder;  // "C:\...\F": the folder's files without their extension
};

// Two folders: one the reading walk uses through the host in this process, one that only
// forked runs use, so that neither sees names the other remembers.
[[nodiscard]] const FuzzFolder& ReadingFolder();
[[nodiscard]] const FuzzFolder& ConversionFolder();

// Removes every file of the folder's directory, then writes name with bytes.
void PutOnly(const FuzzFolder& folder, std::string_view name, std::string_view bytes);

// Stops the fuzzer with a message: a property did not hold.
[[noreturn]] void Broken(const std::string& what);

// Opens F.sav of the folder, which holds bytes, and reads it as the converter does: line by
// line against the text-file rules, then message by message, header and staged body. Breaks
// when a line, a header field or a staged body is not what the rules give.
void WalkSavedFolder(const FuzzFolder& folder, std::string_view bytes);
