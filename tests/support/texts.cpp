/*
 * Builds the texts and paths that tests expect from the DOS program, so that its wording stands in
 * one place. StartOfRun extends Banner, and DosDirectory takes its drive letter from the program
 * under test.
 */
#include "tests/support/texts.h"

#include "tests/support/tested_program.h"

std::string Crlf(std::initializer_list<std::string_view> lines) {
    std::string text;
    for (const auto line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

// Fits the text to the width both ways: at width 5, "abc" gains two blanks and "abcdef" is cut to
// "abcde".
std::string Padded(std::string_view text, std::size_t width) {
    std::string padded(text);
    padded.resize(width, ' ');
    return padded;
}

std::string DosDirectory(const std::filesystem::path& hostDirectory) {
    std::string dos(1, ProgramUnderTest().Drive);
    dos += ':';
    for (const auto& part : hostDirectory.relative_path()) {
        if (part.empty()) continue;  // behind a trailing "/"
        dos += '\\';
        for (const char c : part.string()) {
            dos += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        }
    }
    return dos + "\\";
}

std::string Banner() {
    return "REFOLDER - Free DOS utility: Converts folders from OLX to SPEED 1.40 format.\n"
           "v1.02: September 14, 1994.\n";
}

std::string StartOfRun(std::string_view dosDirectory) {
    return Banner() +
           "\nConverting folders from OLX to SPEED in directory: " + std::string(dosDirectory) +
           "\n";
}

// Code 0 gives the usage line without an error block. Other codes add a bell character and a
// message, which is empty for a code without a case.
std::string ErrorBlock(int code) {
    std::string_view message;
    switch (code) {
        case 3:
            message = "No files found.  First parameter must be a valid file specification.";
            break;
        case 4:
            message = "Invalid first line of .IDX file.";
            break;
        case 5:
            message = "The current .TMP temporary file already exists.  Rename or delete it.";
            break;
        case 6:
            message = R"(You cannot just specify a path, add "*.*" or "\*.*" for all files.)";
            break;
        case 7:
            message = "Error opening, closing, or renaming a file.  Original may be renamed!";
            break;
        case 8:
            message = "The folder is full.  It can hold no more than 65535 messages.";
            break;
        default:
            break;
    }
    const std::string usage = "Usage:  REFOLDER folders(s)_to_convert[.SAV]\n";
    if (code == 0) return "\n" + usage;
    return "\n\aError encountered:\n" + std::string(message) + "\n\n" + usage;
}
