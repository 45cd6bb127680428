// Runs that stop: what each leaves behind, and what the next run makes of it.
#include <cstdint>
#include <string>

#include "tests/e2e/e2e_support.h"
#include "tests/e2e/fixtures.h"

namespace {

// The name is filled with dots to eight characters. A run that stops inside the folder never
// reaches ", added", so the error block follows this text directly.
const std::string MailStarted = "Converting folder: MAIL....";

}  // namespace

// Each case gets its own scratch directory and must end with code 4, whichever rule its index
// breaks.
TEST(IndexCheck, RefusesABadCountLineAndChangesNothing) {
    const std::string entry = OneMessageEntry(0);
    struct IndexCase {
        std::string label;
        std::string index;
    };
    // The first six cases fail at the count line, which has to be five digits and a line end, as
    // in 00001. The last four have a good count line and break further on.
    const IndexCase cases[] = {
        {"two characters", "12\r\n" + entry},
        {"a letter", "0012x\r\n" + entry},
        {"four digits and a blank", "0012 \r\n" + entry},
        {"six digits", "000012\r\n" + entry},
        {"an empty line", "\r\n" + entry},
        {"an empty file", ""},
        // Indexes that the count rewrite, a copy line by line, would not give back byte for byte.
        {"a Ctrl-Z inside",
         "00001\r\n" + Entry(0, "Ann \x1A Example", "Bob Sample", "77", "Short note")},
        {"a line over 255 characters", "00001\r\n" + std::string(256, 'x') + "\r\n" + entry},
        {"a lone CR", "00001\r\n" + Entry(0, "Ann\rExample", "Bob Sample", "77", "Short note")},
        {"no line end at the end", "00001\r\n" + entry.substr(0, entry.size() - 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Scratch scratch;
        // The same map is both the input and the expected result, so a changed byte fails the
        // test, and so does a new file such as MAIL.TMP.
        const Files folder = {
            {"MAIL.SAV", OneMessage}, {"MAIL.CNF", OneMessageBlock}, {"MAIL.IDX", c.index}};
        PutFiles(scratch.Root, folder);
        ExpectRun(RunRefolder(scratch, {"MAIL"}),
                  StartOfRun(DosDirectory(scratch.Root)) + MailStarted + ErrorBlock(4), 4, folder);
    }
}

// Both runs share one scratch directory and their order matters: the first makes the MAIL.TMP that
// the second trips over.
TEST(MessageText, AReadOnlyFileStopsTheRunAndItsStagedBodyStopsTheNext) {
    const std::string index = "00001\r\n" + OneMessageEntry(0);
    Scratch scratch;
    PutFiles(scratch.Root,
             {{"MAIL.SAV", OneMessage}, {"MAIL.CNF", OneMessageBlock}, {"MAIL.IDX", index}});
    // Done after PutFiles, which has to write the file first.
    MakeReadOnly(scratch.Root / "MAIL.CNF");
    // The staged body was still buffered when the run stopped: the file is there, empty.
    const Files left = {{"MAIL.SAV", OneMessage},
                        {"MAIL.CNF", OneMessageBlock},
                        {"MAIL.IDX", index},
                        {"MAIL.TMP", ""}};
    const std::string start = StartOfRun(DosDirectory(scratch.Root)) + MailStarted;
    ExpectRun(RunRefolder(scratch, {"MAIL"}), start + ErrorBlock(7), 7, left);
    // The code changes from 7 to 5 although MAIL.CNF is still read-only: the leftover MAIL.TMP is
    // met before the program tries to write there. The second run adds and removes nothing.
    ExpectRun(RunRefolder(scratch, {"MAIL"}), start + ErrorBlock(5), 5, left);
}

TEST(TempFile, ALeftoverStopsTheFolderAtItsFirstMessage) {
    struct LeftoverCase {
        bool readOnly;
        int code;
    };
    // The leftover stops the folder either way, but its mode decides the code: 5 when it could be
    // written, 7 when it is read-only. No MAIL.CNF is expected, since not even the first body gets
    // through.
    for (const auto& c : {LeftoverCase{false, 5}, LeftoverCase{true, 7}}) {
        SCOPED_TRACE(c.readOnly ? "read-only" : "writable");
        Scratch scratch;
        PutFiles(scratch.Root, {{"ALPHA.SAV", OneMessage},
                                {"MAIL.SAV", TwoShortMessages},
                                {"MAIL.TMP", "left behind\r\n"}});
        if (c.readOnly) MakeReadOnly(scratch.Root / "MAIL.TMP");
        // The folder before converts; this one has made its index when the test finds the file.
        ExpectRun(
            RunRefolder(scratch, {"*"}),
            StartOfRun(DosDirectory(scratch.Root)) +
                "Converting folder: ALPHA..., added  1 message(s) to  0, for a total of  1.\n" +
                MailStarted + ErrorBlock(c.code),
            c.code,
            {{"ALPHA.SAV", OneMessage},
             {"ALPHA.CNF", OneMessageBlock},
             {"ALPHA.IDX", "00001\r\n" + OneMessageEntry(0)},
             {"MAIL.SAV", TwoShortMessages},
             {"MAIL.IDX", "00000\r\n"},
             {"MAIL.TMP", "left behind\r\n"}});
    }
}

// Without a message no body is staged, so the file is first needed when the count is to be
// rewritten. The index has been made by then and keeps its 00000.
TEST(TempFile, ALeftoverStopsAFolderWithNoMessageBeforeTheRewrite) {
    Scratch scratch;
    // The saved text has no "|OLX$SOM|" line, hence no message. The leftover looks like an index
    // with count 7, and it must be neither used nor overwritten.
    PutFiles(scratch.Root, {{"MAIL.SAV", "no message here\r\n"}, {"MAIL.TMP", "00007\r\n"}});
    ExpectRun(RunRefolder(scratch, {"MAIL"}),
              StartOfRun(DosDirectory(scratch.Root)) + MailStarted + ErrorBlock(5), 5,
              {{"MAIL.SAV", "no message here\r\n"},
               {"MAIL.IDX", "00000\r\n"},
               {"MAIL.TMP", "00007\r\n"}});
}

// Stops at the last step, with the message already converted. MAIL.IDX has the new entry but still
// counts 00000, while MAIL.TMP is the finished copy that counts 00001. Both stay under their own
// names because MAIL.SWP is taken.
TEST(IndexSwap, ALeftoverSwapFileStopsTheSwapWithNothingRenamed) {
    Scratch scratch;
    PutFiles(scratch.Root, {{"MAIL.SAV", OneMessage}, {"MAIL.SWP", "an old index\r\n"}});
    ExpectRun(RunRefolder(scratch, {"MAIL"}),
              StartOfRun(DosDirectory(scratch.Root)) + MailStarted + ErrorBlock(7), 7,
              {{"MAIL.SAV", OneMessage},
               {"MAIL.SWP", "an old index\r\n"},
               {"MAIL.CNF", OneMessageBlock},
               {"MAIL.IDX", "00000\r\n" + OneMessageEntry(0)},
               {"MAIL.TMP", "00001\r\n" + OneMessageEntry(0)}});
}

// The smallest size here, 2^31, is one more than a signed 32-bit number can hold. Each must stop
// the run with code 7 and leave MAIL.CNF as it was.
TEST(MessageText, AFileOf2GiBOrMoreIsNeverWritten) {
    // 2^32 - 1 looks like the "no file" size -1 when taken as 32 bits; 2^32 + 100 like 100.
    for (const std::uint64_t size :
         {std::uint64_t{1} << 31, (std::uint64_t{1} << 32) - 1, (std::uint64_t{1} << 32) + 100}) {
        SCOPED_TRACE(size);
        Scratch scratch;
        PutFiles(scratch.Root, {{"MAIL.SAV", OneMessage}});
        PutSparseFile(scratch.Root / "MAIL.CNF", size);
        // Set after the file has its size, because giving it the size changes the time as well.
        SetModificationTime(scratch.Root / "MAIL.CNF", 1'000'000'000, 0);
        // Taken before the run, so the big file's expected value comes from the same function as
        // the one found afterwards. Only the two files that the run makes are added by hand.
        Files after = TakeSnapshot(scratch.Root);
        after["MAIL.IDX"] = "00000\r\n";
        after["MAIL.TMP"] = "";  // made, its body still buffered when the run stopped
        ExpectRun(RunRefolder(scratch, {"MAIL"}),
                  StartOfRun(DosDirectory(scratch.Root)) + MailStarted + ErrorBlock(7), 7, after);
    }
}
