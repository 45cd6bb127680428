// Host names that differ only in letter case are one DOS name: a folder is found once, converted
// from the spelling an open reaches, or stopped when no spelling is that one.
#include <string>

#include "tests/e2e/e2e_support.h"
#include "tests/e2e/fixtures.h"
#include "tests/support/tested_program.h"

namespace {

// The browser build runs over the same disk as the native one; a Windows volume never holds twins.
bool NoCaseTwins() {
    return ProgramUnderTest().Host == "windows";
}

}  // namespace

TEST(CaseTwins, AFolderIsConvertedOnceFromTheSpellingAnOpenReaches) {
    if (NoCaseTwins()) GTEST_SKIP() << "a Windows volume holds no names that differ only in case";
    for (const char* argument : {"*", "9"}) {
        SCOPED_TRACE(argument);
        Scratch scratch;
        const Files folder = {{"9.sav", OneMessage}, {"9.SAV", TwoShortMessages}};
        PutFiles(scratch.Root, folder);
        Files want = folder;
        want["9.cnf"] = OneMessageBlock;
        want["9.idx"] = "00001\r\n" + OneMessageEntry(0);
        ExpectRun(RunRefolder(scratch, {argument}),
                  StartOfRun(DosDirectory(scratch.Root)) +
                      "Converting folder: 9......., added  1 message(s) to  0, for a total of  "
                      "1.\nConverted 1 folder(s).\n",
                  0, want);
    }
}

TEST(CaseTwins, AFolderThatNoSpellingNamesExactlyStopsWithNothingCreated) {
    if (NoCaseTwins()) GTEST_SKIP() << "a Windows volume holds no names that differ only in case";
    for (const char* argument : {"MAIL", "*"}) {
        SCOPED_TRACE(argument);
        Scratch scratch;
        const Files folder = {{"mail.sav", OneMessage}, {"Mail.sav", TwoShortMessages}};
        PutFiles(scratch.Root, folder);
        ExpectRun(
            RunRefolder(scratch, {argument}),
            StartOfRun(DosDirectory(scratch.Root)) + "Converting folder: MAIL...." + ErrorBlock(7),
            7, folder);
    }
}
