// refolder-mail export: every byte it writes, for the bundled example and small folders of our
// own that hold what exports get wrong: "From " lines, names and subjects beyond ASCII with
// commas and quotes, a lone LF, colour sequences, lines that only fit as quoted-printable,
// unreadable dates, replies; and its refusals and the problems it reports. The same bytes on
// every host.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/mail_e2e/mail_support.h"

namespace {

// Puts CR LF behind each line, the last one too, so {"a", ""} becomes "a\r\n\r\n". A lone LF
// inside a line stays as it is, which one of the tests below relies on.
std::string Lines(std::initializer_list<std::string_view> lines) {
    std::string text;
    for (const std::string_view line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

// The example's mbox from its saved folder.
const std::string ExampleMbox =
    "From alice.example@harbour-lights-bbs.invalid Wed Sep 14 13:45:00 1994\n"
    "From: Alice Example <alice.example@harbour-lights-bbs.invalid>\n"
    "To: All <all@harbour-lights-bbs.invalid>\n"
    "Subject: Moving my offline mail from OLX to SPEED 1.40\n"
    "Date: Wed, 14 Sep 1994 13:45:00 -0000\n"
    "Message-ID: <00001.d389e615a2a72aa2@mail.refolder.invalid>\n"
    "MIME-Version: 1.0\n"
    "Content-Type: text/plain; charset=utf-8\n"
    "Content-Transfer-Encoding: 8bit\n"
    "X-Refolder-Board: Harbour Lights BBS\n"
    "X-Refolder-Conference: 12 Offline Readers\n"
    "X-Refolder-Number: 4711\n"
    "\n"
    "Hello everybody,\n"
    "\n"
    "has anyone moved their saved OLX folders over to SPEED?\n"
    "I have a few years of mail that I would rather keep.\n"
    "\n"
    "Alice\n"
    "\n"
    "From bob.sample@harbour-lights-bbs.invalid Thu Sep 15 09:07:00 1994\n"
    "From: Bob Sample <bob.sample@harbour-lights-bbs.invalid>\n"
    "To: Alice Example <alice.example@harbour-lights-bbs.invalid>\n"
    "Subject: Re: Moving my mail\n"
    "Date: Thu, 15 Sep 1994 09:07:00 -0000\n"
    "Message-ID: <00002.76046700b0f209f4@mail.refolder.invalid>\n"
    "In-Reply-To: <00001.d389e615a2a72aa2@mail.refolder.invalid>\n"
    "References: <00001.d389e615a2a72aa2@mail.refolder.invalid>\n"
    "MIME-Version: 1.0\n"
    "Content-Type: text/plain; charset=utf-8\n"
    "Content-Transfer-Encoding: 8bit\n"
    "Status: RO\n"
    "Sensitivity: Private\n"
    "X-Refolder-Board: Harbour Lights BBS\n"
    "X-Refolder-Conference: 12 Offline Readers\n"
    "X-Refolder-Number: 4712\n"
    "X-Refolder-Reply-To-Number: 4711\n"
    "X-OLX-Flags: Read\n"
    "\n"
    "Alice,\n"
    "\n"
    "I did it last week with refolder; it took a minute.\n"
    "Mail me if you get stuck.\n"
    "\n"
    "Bob\n"
    "\n"
    "From unknown@no-board.invalid Tue Jan  1 00:00:00 1980\n"
    "From: unknown@no-board.invalid\n"
    "To: unknown@no-board.invalid\n"
    "Subject: \n"
    "Message-ID: <00003.4b303587dad09956@mail.refolder.invalid>\n"
    "MIME-Version: 1.0\n"
    "Content-Type: text/plain; charset=utf-8\n"
    "Content-Transfer-Encoding: 8bit\n"
    "\n"
    "This note was saved without any header lines.\n"
    "\n"
    "From sysop@harbour-lights-bbs.invalid Fri Sep 16 23:59:00 1994\n"
    "From: Sysop <sysop@harbour-lights-bbs.invalid>\n"
    "To: All <all@harbour-lights-bbs.invalid>\n"
    "Subject: Backup tonight\n"
    "Date: Fri, 16 Sep 1994 23:59:00 -0000\n"
    "Message-ID: <00004.a23d12e0635c2a9b@mail.refolder.invalid>\n"
    "MIME-Version: 1.0\n"
    "Content-Type: text/plain; charset=utf-8\n"
    "Content-Transfer-Encoding: 8bit\n"
    "Status: RO\n"
    "X-Refolder-Board: Harbour Lights BBS\n"
    "X-Refolder-Conference: 3 Sysop News\n"
    "X-Refolder-Number: 98\n"
    "X-OLX-Flags: Read\n"
    "\n"
    "The board goes down at midnight for its weekly backup.\n"
    "\n";

// The files of a directory under the scratch directory, by their names.
Files FilesUnder(const MailRun& run, const std::string& directory) {
    // The directory has to be given with its closing slash: "out/mail/" turns "out/mail/00001.eml"
    // into "00001.eml", whereas "out/mail" would also take in "out/mail.mbox". Directories are
    // left out, so a test that cares about empty ones must look in run.After itself.
    Files found;
    for (const auto& [path, bytes] : run.After) {
        if (path.starts_with(directory) && path.size() > directory.size() && path.back() != '/')
            found[path.substr(directory.size())] = bytes;
    }
    return found;
}

// The messages of an mbox as a Maildir or .eml file holds them: without the line that begins
// each, without Status, with mboxrd's added ">" taken off, and with the line ends given.
std::vector<std::string> MessagesOf(const std::string& mbox, std::string_view lineEnd) {
    // Lets the tests of the other formats derive their files from the one expected mbox. It needs
    // an mbox that ends in an empty line, as ExampleMbox does, and that quotes body lines
    // beginning with "From ".
    std::vector<std::string> messages;
    std::size_t at = 0;
    while (at < mbox.size()) {
        // An empty line followed by "From " can only be the start of the next message, because
        // such a line in a body has a ">" before it.
        std::size_t end = mbox.find("\n\nFrom ", at);
        // In both cases end is the line feed of the empty line that closes the message. At a
        // separator that is one past the match; in the last message it is the final byte. The loop
        // below stops there, so this empty line is not part of the message.
        end = end == std::string::npos ? mbox.size() - 1 : end + 1;
        std::string message;
        std::size_t line = mbox.find('\n', at) + 1;  // past the "From " line
        while (line < end) {
            const std::size_t next = mbox.find('\n', line);
            std::string text = mbox.substr(line, next - line);
            // Counts the leading ">" signs. One is taken off only if "From " follows them: ">>From
            // x" becomes ">From x", while "From x", an empty line and a line of nothing but ">"
            // stay as they are.
            const std::size_t quotes = text.find_first_not_of('>');
            if (quotes != 0 && quotes != std::string::npos && text.compare(quotes, 5, "From ") == 0)
                text.erase(0, 1);
            // The line is dropped wherever it stands, in a body as well, so the mbox given must
            // not have it as message text. The read mark it stands for appears in a Maildir as the
            // S in the file name.
            if (text != "Status: RO") message += text + std::string(lineEnd);
            line = next + 1;
        }
        messages.push_back(message);
        // Skips the closing empty line and lands on the next "From " line, or on the size of the
        // mbox, which ends the loop.
        at = end + 1;
    }
    return messages;
}

TEST(MailExport, WritesTheExampleAsAnMbox) {
    Scratch scratch;
    PutExample(scratch);
    // The expected tree starts as the tree before the run and gains just the new directory and the
    // mbox. Comparing it whole also catches a changed source or a stray file. A directory is an
    // entry with a closing slash and empty contents.
    Files want = TakeSnapshot(scratch.Root);
    const MailRun run = RunMail(scratch, {"export", "--mbox", "out", "mail.sav"});
    ExpectMail(run, "mail.sav: 4 messages to out/mail.mbox\n", "", 0);
    want["out/"] = "";
    want["out/mail.mbox"] = ExampleMbox;
    EXPECT_EQ(run.After, want);
}

// The Message-IDs without their digests, which differ between the two formats' bytes.
std::string WithoutDigests(std::string text) {
    // Overwrites the 16 characters before the "@" with "#", so "<00001.d389e615a2a72aa2@mail"
    // becomes "<00001.################@mail". Ids in In-Reply-To and References are treated alike.
    // The length stays the same, so the position remains valid, and stepping it by one moves the
    // search past the match. Each id must have 16 characters before its "@".
    for (std::size_t at = 0; (at = text.find(".refolder.invalid>", at)) != std::string::npos; ++at)
        text.replace(text.rfind('@', at) - 16, 16, 16, '#');
    return text;
}

TEST(MailExport, GivesASpeedFolderTheMessagesOfItsSavedFolder) {
    Scratch scratch;
    PutExample(scratch);
    const MailRun run = RunMail(scratch, {"export", "--mbox", "out", "mail.idx"});
    ExpectMail(run, "mail.idx: 4 messages to out/mail.mbox\n", "", 0);
    // SPEED keeps no OLX header lines.
    std::string want = ExampleMbox;
    // Only these lines are taken out of the expected text. "Status: RO" and "Sensitivity: Private"
    // stay in it, so the read and private marks have to come through from the SPEED folder too.
    const std::string_view flags = "X-OLX-Flags: Read\n";
    // Searches from the start after each removal. It ends because every pass shortens the text and
    // a removal does not create a new match here.
    for (std::size_t at; (at = want.find(flags)) != std::string::npos;)
        want.erase(at, flags.size());
    EXPECT_EQ(WithoutDigests(run.After.at("out/mail.mbox")), WithoutDigests(want));
}

TEST(MailExport, WritesEmlFilesWithCrLf) {
    Scratch scratch;
    PutExample(scratch);
    const MailRun run = RunMail(scratch, {"export", "--eml", "out", "mail.sav"});
    ExpectMail(run, "mail.sav: 4 messages to out/mail/\n", "", 0);
    // The .eml files get the same messages with CR LF, and are numbered from 1 with five digits.
    // The comparison covers the whole directory, so a further file would fail it. Neither their
    // names nor their contents carry the read mark.
    const std::vector<std::string> messages = MessagesOf(ExampleMbox, "\r\n");
    EXPECT_EQ(FilesUnder(run, "out/mail/"), (Files{{"00001.eml", messages[0]},
                                                   {"00002.eml", messages[1]},
                                                   {"00003.eml", messages[2]},
                                                   {"00004.eml", messages[3]}}));
}

TEST(MailExport, WritesAMaildirNamedByMessageIdsAndReplacesItsOwnMessagesWithForce) {
    Scratch scratch;
    PutExample(scratch);
    const MailRun run = RunMail(scratch, {"export", "--maildir", "out", "mail.sav"});
    // The ":2," in these names rules the format out on this host, so the refusal is the whole test
    // there.
    if (MailHost() == "windows") {
        ExpectMail(run, "",
                   "refolder-mail: a Maildir's file names hold a colon, which names a stream of "
                   "a file here: export with --mbox or --eml instead\n",
                   2);
        // The refusal has to come before the output directory is made.
        EXPECT_EQ(run.After.count("out/"), 0U);
        return;
    }
    ExpectMail(run, "mail.sav: 4 messages to out/mail/\n", "", 0);
    const std::vector<std::string> messages = MessagesOf(ExampleMbox, "\n");
    // Each name is the part of the Message-ID before the "@", then ":2," and the flags. Messages 2
    // and 4 have "Status: RO" in the mbox and so get an S; the other two have no flags.
    const Files want{{"cur/00001.d389e615a2a72aa2:2,", messages[0]},
                     {"cur/00002.76046700b0f209f4:2,S", messages[1]},
                     {"cur/00003.4b303587dad09956:2,", messages[2]},
                     {"cur/00004.a23d12e0635c2a9b:2,S", messages[3]}};
    EXPECT_EQ(FilesUnder(run, "out/mail/"), want);
    // Both directories must exist though they are empty. FilesUnder leaves directories out, so
    // they are counted here; each count is 0 or 1.
    EXPECT_EQ(run.After.count("out/mail/new/") + run.After.count("out/mail/tmp/"), 2U);

    // A mail program marks the first message replied to and moves the third back to new; a
    // message of its own arrives. Exporting again replaces what the export wrote, whatever its
    // flags, and leaves the rest.
    const std::filesystem::path box = scratch.Root / "out/mail";
    std::filesystem::rename(box / "cur/00001.d389e615a2a72aa2:2,",
                            box / "cur/00001.d389e615a2a72aa2:2,RS");
    // A name in new/ has no ":2," part, so the export can recognise this message only by what
    // comes before the colon in cur/, and it has to look in both directories.
    std::filesystem::rename(box / "cur/00003.4b303587dad09956:2,",
                            box / "new/00003.4b303587dad09956");
    ASSERT_TRUE(WriteWhole(box / "cur/1.other:2,", "Subject: other\n\n"));
    // The existing Maildir is refused as a whole, although the message file from the other program
    // is no obstacle in itself.
    const MailRun again = RunMail(scratch, {"export", "--maildir", "out", "mail.sav"});
    ExpectMail(again, "", "refolder-mail: out/mail: already exists; give --force to replace it\n",
               1);
    const MailRun forced = RunMail(scratch, {"export", "--maildir", "--force", "out", "mail.sav"});
    ExpectMail(forced, "mail.sav: 4 messages to out/mail/\n", "", 0);
    // Just the first export's files and the foreign message may remain. A leftover ":2,RS" file or
    // one in new/ would be a second copy and fail the comparison. The R mark is gone too: the new
    // export sets its own flags.
    Files withOther = want;
    withOther["cur/1.other:2,"] = "Subject: other\n\n";
    EXPECT_EQ(FilesUnder(forced, "out/mail/"), withOther);
}

TEST(MailExport, QuotesFromLinesEncodesWhatIsNoAsciiAndKeepsLongLinesWhole) {
    Scratch scratch;
    // These two lengths lie on either side of the 998 bytes that a mail line may have. With a
    // space, an accented letter, a "t", another accented letter and a space behind them, they give
    // 991 + 7 = 998 and 992 + 7 = 999 bytes in UTF-8, where each accented letter takes two. In the
    // saved folder's code page both lines are two bytes shorter, so the limit has to be measured
    // after the conversion.
    const std::string y991(991, 'y');
    const std::string y992(992, 'y');
    // The subject's literal is split after \xE1 because the "e" that follows is a hexadecimal
    // digit and would be read as part of the escape. Each body ends in the line "closing", which
    // is not exported. The second message replies to number 7 on the same board and so gets the
    // first one's Message-ID; its month 13 is no date, so it has no Date line and keeps the text
    // in X-Refolder-Date.
    ASSERT_TRUE(WriteWhole(scratch.Root / "odd.sav", Lines({"|OLX$SOM|",
                                                            "BBS: Harbour Lights BBS",
                                                            "Number: 7",
                                                            "From: M\x81ller, J\x81rgen",
                                                            "To: \"The\" Sysop",
                                                            "Subject: Gr\x81\xE1"
                                                            "e aus K\x94ln",
                                                            "Date: 1994-09-14,13:45",
                                                            "Flags: Read",
                                                            "Receipt: Yes",
                                                            "",
                                                            "From the sysop: hello",
                                                            ">From quoted",
                                                            "a lone\nLF",
                                                            "\x1B[1;31mred\x1B[0m",
                                                            "closing",
                                                            "|OLX$SOM|",
                                                            "Number: 8",
                                                            "Reply-to: 7",
                                                            "BBS: Harbour Lights BBS",
                                                            "Date: 1994-13-01,10:00",
                                                            "",
                                                            y991 + " \x82t\x82 ",
                                                            "closing",
                                                            "|OLX$SOM|",
                                                            "Number: 9",
                                                            "",
                                                            y992 + " \x82t\x82 ",
                                                            "closing"})));
    const MailRun run = RunMail(scratch, {"export", "--mbox", "out", "odd.sav"});
    ExpectMail(run, "odd.sav: 3 messages to out/odd.mbox\n", "", 0);
    // Quoted-printable lines hold at most 76 characters: 75 letters and the "=" of a soft line
    // break. Thirteen of them take 975 of the 992 letters, which leaves 17 for the last line. The
    // space at its end is written as =20, since a bare one could be lost on the way.
    std::string quoted;
    for (int i = 0; i < 13; ++i) quoted += std::string(75, 'y') + "=\n";
    // The expected header shows several encodings side by side: the sender's name is an encoded
    // word, comma included, while the quotes in the plain ASCII recipient are escaped inside a
    // quoted string. The body's ">From quoted" gains a second ">", the lone LF ends a line, and
    // the colour sequences are gone.
    EXPECT_EQ(run.After.at("out/odd.mbox"),
              "From m.ller.j.rgen.c0653eb6@harbour-lights-bbs.invalid Wed Sep 14 13:45:00 1994\n"
              "From: =?utf-8?q?M=C3=BCller=2C_J=C3=BCrgen?=\n"
              " <m.ller.j.rgen.c0653eb6@harbour-lights-bbs.invalid>\n"
              "To: \"\\\"The\\\" Sysop\" <the.sysop@harbour-lights-bbs.invalid>\n"
              "Subject: =?utf-8?q?Gr=C3=BC=C3=9Fe_aus_K=C3=B6ln?=\n"
              "Date: Wed, 14 Sep 1994 13:45:00 -0000\n"
              "Message-ID: <00001.fb0b4c4de7cfbdb4@odd.refolder.invalid>\n"
              "MIME-Version: 1.0\n"
              "Content-Type: text/plain; charset=utf-8\n"
              "Content-Transfer-Encoding: 8bit\n"
              "Status: RO\n"
              "X-Refolder-Board: Harbour Lights BBS\n"
              "X-Refolder-Number: 7\n"
              "X-OLX-Flags: Read\n"
              "X-OLX-Receipt: Yes\n"
              "\n"
              ">From the sysop: hello\n"
              ">>From quoted\n"
              "a lone\n"
              "LF\n"
              "red\n"
              "\n"
              "From unknown@harbour-lights-bbs.invalid Tue Jan  1 00:00:00 1980\n"
              "From: unknown@harbour-lights-bbs.invalid\n"
              "To: unknown@harbour-lights-bbs.invalid\n"
              "Subject: \n"
              "Message-ID: <00002.f88c8f9ec919a787@odd.refolder.invalid>\n"
              "In-Reply-To: <00001.fb0b4c4de7cfbdb4@odd.refolder.invalid>\n"
              "References: <00001.fb0b4c4de7cfbdb4@odd.refolder.invalid>\n"
              "MIME-Version: 1.0\n"
              "Content-Type: text/plain; charset=utf-8\n"
              "Content-Transfer-Encoding: 8bit\n"
              "X-Refolder-Date: 1994-13-01 10:00\n"
              "X-Refolder-Board: Harbour Lights BBS\n"
              "X-Refolder-Number: 8\n"
              "X-Refolder-Reply-To-Number: 7\n"
              "\n" +
                  y991 + " \xC3\xA9t\xC3\xA9 \n" +  // 998 bytes in UTF-8: still 8bit
                  "\n"
                  "From unknown@no-board.invalid Tue Jan  1 00:00:00 1980\n"
                  "From: unknown@no-board.invalid\n"
                  "To: unknown@no-board.invalid\n"
                  "Subject: \n"
                  "Message-ID: <00003.26e2b10b744b7fd9@odd.refolder.invalid>\n"
                  "MIME-Version: 1.0\n"
                  "Content-Type: text/plain; charset=utf-8\n"
                  "Content-Transfer-Encoding: quoted-printable\n"
                  "X-Refolder-Number: 9\n"
                  "\n" +
                  quoted + "yyyyyyyyyyyyyyyyy =C3=A9t=C3=A9=20\n\n");
}

TEST(MailExport, KeepsColourSequencesWhenAskedAndTakesTheCodePageGiven) {
    Scratch scratch;
    // Byte 0x9A is an s with a caron in code page 1252, U+0161, which is C5 A1 in UTF-8. The byte
    // stands in both the subject and the body, so the option has to reach both.
    ASSERT_TRUE(WriteWhole(scratch.Root / "c.sav",
                           Lines({"|OLX$SOM|", "Subject: \x9A", "", "\x1B[1mbold\x9A", "x"})));
    const MailRun run =
        RunMail(scratch, {"export", "--eml", "--keep-ansi", "--charset", "1252", "out", "c.sav"});
    ExpectMail(run, "c.sav: 1 message to out/c/\n", "", 0);
    const std::string message = run.After.at("out/c/00001.eml");
    EXPECT_NE(message.find("Subject: =?utf-8?q?=C5=A1?=\r\n"), std::string::npos) << message;
    // The search begins with the empty line after the header, so the escape sequence must be the
    // very first thing in the body.
    EXPECT_NE(message.find("\r\n\r\n\x1B[1mbold\xC5\xA1\r\n"), std::string::npos) << message;
}

// Arguments that must be refused, with the whole error text and the exit code. Standard output has
// to be empty in each case.
struct RefusalCase {
    std::vector<std::string> Arguments;
    std::string Errors;
    int ExitCode;
};

TEST(MailExport, RefusesOutputsThatCollideOrExistAndWritesNothing) {
    // Outputs that collide can be told from the arguments and give 2; an output already there, or
    // a file where a directory is needed, gives 1. In the first case both names lead to mail.mbox,
    // since the extension does not count.
    const RefusalCase cases[] = {
        {{"export", "--mbox", "out", "mail.sav", "mail.idx"},
         "refolder-mail: mail.sav and mail.idx would both be exported to out/mail.mbox: export "
         "them into different directories\n",
         2},
        // Names that differ only in letter case are one name on many file systems.
        {{"export", "--eml", "out", "mail.sav", "sub/MAIL.sav"},
         "refolder-mail: mail.sav and sub/MAIL.sav would both be exported to out/MAIL: export "
         "them into different directories\n",
         2},
        {{"export", "--mbox", "old", "mail.sav"},
         "refolder-mail: old/mail.mbox: already exists; give --force to replace it\n",
         1},
        {{"export", "--mbox", "mail.sav", "mail.idx"},
         "refolder-mail: mail.sav: not a directory\n",
         1},
    };
    for (const RefusalCase& c : cases) {
        // The cases have no names, so the expected error text tells which one failed.
        SCOPED_TRACE(c.Errors);
        Scratch scratch;
        PutExample(scratch);
        // All cases get the same files, whether they use them or not, so that they differ in their
        // arguments alone.
        std::filesystem::create_directory(scratch.Root / "sub");
        std::filesystem::create_directory(scratch.Root / "old");
        ASSERT_TRUE(
            WriteWhole(scratch.Root / "sub/MAIL.sav", ReadWhole(scratch.Root / "mail.sav")));
        ASSERT_TRUE(WriteWhole(scratch.Root / "old/mail.mbox", "mine"));
        // The comparison at the end shows that old/mail.mbox still holds "mine" and that no output
        // directory was made before the refusal.
        const Files before = TakeSnapshot(scratch.Root);
        const MailRun run = RunMail(scratch, c.Arguments);
        ExpectMail(run, "", c.Errors, c.ExitCode);
        EXPECT_EQ(run.After, before);
    }
}

TEST(MailExport, ForceReplacesAnMboxWhole) {
    Scratch scratch;
    PutExample(scratch);
    std::filesystem::create_directory(scratch.Root / "out");
    ASSERT_TRUE(WriteWhole(scratch.Root / "out/mail.mbox", "mine"));
    const MailRun run = RunMail(scratch, {"export", "--mbox", "--force", "out", "mail.sav"});
    ExpectMail(run, "mail.sav: 4 messages to out/mail.mbox\n", "", 0);
    // The old contents must be gone, neither kept in front nor left behind the new ones, and no
    // other file may stand beside the mbox.
    EXPECT_EQ(FilesUnder(run, "out/"), (Files{{"mail.mbox", ExampleMbox}}));
}

// The raw bytes of a saved folder, and what its export reports. The exit code is not a field
// because it is 1 in each case.
struct ProblemCase {
    std::string Name;
    std::string Saved;
    std::string Output;
    std::string Errors;
};

TEST(MailExport, ReportsWhatAConversionWouldMergeOrDrop) {
    // The offsets follow from the bytes. In the second case the five lines with their CR LF take
    // 11 + 14 + 2 + 6 + 3 = 36 bytes, so the Ctrl-Z is byte 36; the message behind it has another
    // 36, and the closing Ctrl-Z is not counted. In the third, byte 9 is the first lone LF, right
    // after the nine characters of the opening line.
    const ProblemCase cases[] = {
        {"header into the next message",
         Lines({"|OLX$SOM|", "Subject: one", "|OLX$SOM|", "Subject: two", "", "body", "x"}),
         "s.sav: 1 message to out/s.mbox\n",
         "refolder-mail: s.sav: at byte 0: message 1: its header runs into the next message, "
         "which a conversion also takes as part of this one: exported as one message\n"},
        {"text behind a Ctrl-Z",
         Lines({"|OLX$SOM|", "Subject: one", "", "body", "x"}) + "\x1A" +
             Lines({"|OLX$SOM|", "Subject: two", "", "lost", "x"}) + "\x1A",
         "s.sav: 1 message to out/s.mbox\n",
         "refolder-mail: s.sav: at byte 36: the text ends at a Ctrl-Z; 36 bytes behind it are "
         "not read, as by a conversion\n"},
        {"lines that end in LF alone", "|OLX$SOM|\nSubject: one\n\nbody\nx\n",
         "s.sav: 0 messages to out/s.mbox\n",
         "refolder-mail: s.sav: at byte 9: no message: the lines end in LF alone, which is no "
         "line end in a DOS text file; give them CR LF line ends first\n"},
    };
    for (const ProblemCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Scratch scratch;
        ASSERT_TRUE(WriteWhole(scratch.Root / "s.sav", c.Saved));
        const MailRun run = RunMail(scratch, {"export", "--mbox", "out", "s.sav"});
        ExpectMail(run, c.Output, c.Errors, 1);
        // The mbox is written in spite of the problem, even when it holds 0 messages: exit code 1
        // here does not mean that there is no output.
        EXPECT_EQ(run.After.count("out/s.mbox"), 1U);
    }
}

TEST(MailExport, ExportsWhatADamagedSpeedFolderHoldsWholeAndReportsTheRest) {
    Scratch scratch;
    PutExample(scratch);
    std::string index = ReadWhole(scratch.Root / "mail.idx");
    // The line ends are part of the search so that 292 matches as a whole line, not inside a
    // longer number. If it were not found, replace would throw and fail the test instead of
    // leaving the index undamaged.
    index.replace(index.find("\r\n292\r\n"), 7, "\r\n99999\r\n");  // entry 2 points nowhere
    ASSERT_TRUE(WriteWhole(scratch.Root / "mail.idx", index));
    std::string text = ReadWhole(scratch.Root / "mail.cnf");
    // The new count has as many digits as the old one, so no block in the text moves and the
    // offset in entry 4 still points at its message.
    text.replace(text.find("\r\n1\r\nThis note"), 5, "\r\n3\r\n");  // runs into the next block
    ASSERT_TRUE(WriteWhole(scratch.Root / "mail.cnf", text));
    const MailRun run = RunMail(scratch, {"export", "--mbox", "out", "mail.idx"});
    // Entries 1 and 4 are whole and are exported although the damaged ones lie between them. Each
    // damaged entry is reported under the file it is wrong in, and the losses make the exit code
    // 1.
    ExpectMail(run, "mail.idx: 2 messages to out/mail.mbox\n",
               "refolder-mail: mail.idx: at byte 104: entry 2: the offset lies past the end of "
               "the message text\n"
               "refolder-mail: mail.cnf: at byte 468: entry 3: its 3 lines run past its block: "
               "not exported\n",
               1);
    const std::string mbox = run.After.at("out/mail.mbox");
    EXPECT_NE(mbox.find("Subject: Moving my offline mail"), std::string::npos);
    EXPECT_NE(mbox.find("Subject: Backup tonight"), std::string::npos);
    // Message 2 is looked for by its subject. Message 3 has an empty one, so its absence shows in
    // the count of 2 messages above.
    EXPECT_EQ(mbox.find("Subject: Re:"), std::string::npos);
}

}  // namespace
