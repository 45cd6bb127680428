// Writes saved folders of made-up but plausible mail for the benchmark: the same bytes for the
// same seed on every machine. Beside each folder it writes the plan that the floor program
// follows (bench/plan.h), worked out from the values it chose.
//
//   refolder_bench_generate folders SEED SAVDIR PLANDIR FOLDERS MESSAGES PREFIX
//       FOLDERS folders of MESSAGES messages each: PREFIX.sav when FOLDERS is 1, else
//       PREFIX001.sav and on
//   refolder_bench_generate huge SEED SAVDIR PLANDIR NAME
//       one message with a body of 1 GiB, then one whose body holds a 100 MiB line with no CR
//   refolder_bench_generate unrelated COUNT DIR
//       COUNT small files that no conversion touches
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "bench/plan.h"

namespace {

// splitmix64: small, fast, and the same everywhere (the standard distributions are not).
struct Random {
    // Each draw moves this on by the same step, so the output depends only on the seed and on the
    // number and order of draws. A draw added, dropped or moved changes the bytes of all that
    // follows it.
    std::uint64_t State = 0;

    std::uint64_t Next() {
        std::uint64_t z = (State += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30U)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27U)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31U);
    }
    // A value from low to high, both included.
    int Between(int low, int high) {
        // The span must be at least 1, or the remainder divides by zero. Between(5, 80) takes the
        // draw modulo 76, which gives 0 to 75, and adds 5.
        return low + static_cast<int>(Next() % static_cast<std::uint64_t>(high - low + 1));
    }
    // Uses up one draw whether it comes out true or false; Chance(25) is true for 1 to 25.
    bool Chance(int percent) { return Between(1, 100) <= percent; }
    template <typename T, std::size_t N>
    const T& Pick(const std::array<T, N>& from) {
        // Chooses by remainder, so a table's length and order are part of the output: one more
        // entry changes which text a given draw picks.
        return from[Next() % N];
    }
};

// The longest pair, Bartholomew Fitzgerald-Smythe, is 29 characters, so some names pass the 25
// that an index entry holds and get cut.
constexpr std::array<std::string_view, 24> FirstNames = {
    "Alice", "Bob",    "Carol",   "Dave",   "Erin",    "Frank", "Grace",   "Heidi",
    "Ivan",  "Judy",   "Mallory", "Niaj",   "Olivia",  "Peggy", "Rupert",  "Sybil",
    "Trent", "Victor", "Walter",  "Xavier", "Yolanda", "Zelda", "Quentin", "Bartholomew"};
constexpr std::array<std::string_view, 20> LastNames = {
    "Smith",   "Jones",     "Miller",       "Kowalski",     "Nguyen",  "Schmidt",          "Dubois",
    "Rossi",   "Andersson", "Okafor",       "Tanaka",       "Garcia",  "Murphy",           "Novak",
    "Horvath", "Lindqvist", "Papadopoulos", "Van der Berg", "O'Brien", "Fitzgerald-Smythe"};
// One name here and one in Boards are longer than 25 characters, so that the cut in the block's
// header lines happens too.
constexpr std::array<std::string_view, 10> Conferences = {
    "General",       "Netmail",   "Programming",
    "Hardware help", "For sale",  "Sysops",
    "Local chat",    "Ham radio", "DOS utilities and offline mail readers",
    "Fidonet C echo"};
constexpr std::array<std::string_view, 6> Boards = {"The Board",
                                                    "Night Owl BBS",
                                                    "Prairie Node",
                                                    "Byte Harbour",
                                                    "The Lighthouse Bulletin Board System",
                                                    "Modem Junction"};
// "Read" stands twice to be drawn twice as often; three of the five begin with it and count as
// read.
constexpr std::array<std::string_view, 5> Flags = {"Read", "", "Replied", "Read Replied", "Read"};
// No word holds a '|', so no body line or subject built from them can look like the separator
// line.
constexpr std::array<std::string_view, 64> Words = {
    "the",    "a",        "mail",   "reader",     "offline",  "packet", "modem",   "baud",
    "board",  "message",  "reply",  "folder",     "system",   "disk",   "file",    "upload",
    "node",   "echo",     "net",    "sysop",      "caller",   "night",  "week",    "help",
    "thanks", "for",      "your",   "note",       "about",    "and",    "with",    "from",
    "when",   "this",     "that",   "will",       "would",    "could",  "should",  "today",
    "again",  "still",    "maybe",  "really",     "quite",    "never",  "always",  "every",
    "config", "driver",   "memory", "config.sys", "autoexec", "batch",  "archive", "compress",
    "zmodem", "terminal", "script", "door",       "game",     "points", "credits", "version"};
constexpr std::array<std::string_view, 6> Taglines = {
    " * OLX 2.1 TD * Press any key to continue, or any other key to quit",
    " * OLX 2.1 TD * A clean desk is a sign of a full drawer",
    " * OLX 2.1 TD * Backups? We don't need no stinking backups",
    "---",
    " * OLX 2.1 * If it ain't broke, tweak it",
    " * OLX 2.1 TD * 640K ought to be enough"};

// Gives at most length characters and may cut the last word short. With length 4, "the" and "a"
// make "the a", which is cut to "the " and loses its blank, leaving "the". A length of 1 or more
// never gives an empty text, since the first character comes from a word.
std::string WordsOf(Random& random, int length) {
    std::string text;
    while (static_cast<int>(text.size()) < length) {
        if (!text.empty()) text += ' ';
        text += random.Pick(Words);
    }
    // The loop has left at least length characters, so this only ever cuts.
    text.resize(static_cast<std::size_t>(length));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// The result is exactly width characters: substr cuts a longer text, resize fills a shorter one
// with blanks.
std::string Padded(std::string_view text, std::size_t width) {
    std::string padded(text.substr(0, width));
    padded.resize(width, ' ');
    return padded;
}

// Meant for 0 to 99: 5 becomes "05". A longer number keeps its digits, which is why a year is
// taken modulo 100 first.
std::string TwoDigits(int n) {
    std::string digits = std::to_string(n);
    if (digits.size() < 2) digits.insert(0, 1, '0');
    return digits;
}

// One message as the saved folder holds it, and what a conversion makes of it.
struct Message {
    std::string Header;       // the header lines and the empty line that ends them
    std::string Head;         // the block's first eight lines, but for the line count
    std::string LongSubject;  // the long-subject line, or empty
    std::string EntryTail;    // the index entry after its offset line
};

// Appends the parts and a line end.
void AddLine(std::string& out, std::initializer_list<std::string_view> parts) {
    // The parts are views, so temporaries passed in the list live just long enough, until the call
    // ends. An empty list writes the line end alone, which makes the empty line that closes a
    // header.
    for (const auto part : parts) out += part;
    out += "\r\n";
}

// The two draws stand in statements of their own because the operands of one + expression may be
// evaluated in either order, and another compiler could then write other names for the same seed.
std::string FullName(Random& random) {
    std::string name(random.Pick(FirstNames));
    name += ' ';
    name += random.Pick(LastNames);
    return name;
}

// Draws the values once and writes them twice: as the header lines of the saved folder, and as the
// lines that a conversion makes of them. A change to one form needs its counterpart in the other,
// or the plan no longer fits the folder.
Message MakeMessage(Random& random) {
    Message message;
    const std::string from = FullName(random);
    const std::string to = random.Chance(25) ? std::string("All") : FullName(random);
    std::string subject = random.Chance(30) ? "Re: " : "";
    // With "Re: " a subject has at most 50 characters. Behind "Subject: " that ends at column 59,
    // within the 60 columns that a conversion reads of a header line.
    subject += WordsOf(random, random.Between(4, 46));
    const int year = random.Between(1992, 1995);
    const std::string month = TwoDigits(random.Between(1, 12));
    // Stops at 28 so that the day exists in every month, February included.
    const std::string day = TwoDigits(random.Between(1, 28));
    const int hour = random.Between(0, 23);
    const std::string minute = TwoDigits(random.Between(0, 59));
    const std::string number = std::to_string(random.Between(1, 99999));
    const std::string confNumber = std::to_string(random.Between(0, 400));
    const std::string_view confName = random.Pick(Conferences);
    const std::string_view bbs = random.Pick(Boards);
    const bool isPrivate = random.Chance(10);
    const std::string_view flags = random.Pick(Flags);
    const bool hasReplyTo = random.Chance(30);
    // Drawn even when the message has no Reply-to line, so hasReplyTo does not shift the draws
    // that follow.
    const std::string replyTo = std::to_string(random.Between(1, 99999));

    auto& h = message.Header;
    AddLine(h, {"From: ", from});
    AddLine(h, {"To: ", to});
    AddLine(h, {"Subject: ", subject});
    AddLine(h, {"Date: ", std::to_string(year), "-", month, "-", day, ",", TwoDigits(hour), ":",
                minute});
    AddLine(h, {"Number: ", number});
    AddLine(h, {"Conference: ", confNumber, ",", confName});
    AddLine(h, {"BBS: ", bbs});
    AddLine(h, {"Private: ", isPrivate ? "Yes" : "No"});
    AddLine(h, {"Flags: ", flags});
    if (hasReplyTo) AddLine(h, {"Reply-to: ", replyTo});
    // This line has no counterpart in the converted parts. Its draw is the last one of a message.
    if (random.Chance(20)) AddLine(h, {"Receipt: No"});
    AddLine(h, {});

    // What a conversion makes of those values.
    const bool isRead = flags.substr(0, 4) == "Read";
    // Private and read gives '+', private and unread '*', public and read '-', public and unread a
    // blank. "Replied" alone counts as unread, because its first four letters are not "Read".
    const char status = isPrivate ? (isRead ? '+' : '*') : (isRead ? '-' : ' ');
    // Hours 0 and 12 stay as they are: 00:05 shows as 00:05a, 12:30 as 12:30p, and 13:05 as
    // 01:05p.
    const int shownHour = hour > 12 ? hour % 12 : hour;
    auto& b = message.Head;
    // The view needs its length of 1 spelled out, since a lone char has no terminating zero.
    AddLine(b, {std::string_view(&status, 1), "A"});
    AddLine(b, {":", confNumber});
    // Cut to 25 but not padded, unlike the names in the index entry.
    AddLine(b, {":", confName.substr(0, 25)});
    AddLine(b, {":", bbs.substr(0, 25)});
    AddLine(b, {month, "-", day, "-", TwoDigits(year % 100)});
    AddLine(b, {TwoDigits(shownHour), ":", minute, hour <= 11 ? "a" : "p"});
    // Eight blanks stand in when there is no reply-to number, so the block keeps the same number
    // of lines. This is the seventh; PlanMessage adds the eighth, the line count.
    AddLine(b, {hasReplyTo ? Padded(replyTo, 8) : std::string(8, ' ')});
    if (subject.size() > 25)
        AddLine(message.LongSubject, {"\xFF@SUBJECT:", Padded(subject, 60), "N"});
    // The fields have fixed widths, so with line ends each entry tail is 27 + 27 + 9 + 27 + 4 = 94
    // bytes.
    auto& e = message.EntryTail;
    AddLine(e, {Padded(from, 25)});
    AddLine(e, {Padded(to, 25)});
    AddLine(e, {Padded(number, 7)});
    AddLine(e, {Padded(subject, 25)});
    AddLine(e, {"Y "});
    return message;
}

// Of 100 lines about 10 are empty, 15 are quoted with "> " and 75 are plain. The line comes
// without its line end, which the caller adds.
std::string BodyLine(Random& random) {
    const int kind = random.Between(1, 100);
    if (kind <= 10) return {};
    std::string line = kind <= 25 ? "> " : "";
    // Keeps a line within 79 columns: after "> " at most 77 remain for words.
    line += WordsOf(random, random.Between(1, 79 - static_cast<int>(line.size())));
    return line;
}

// Writes a saved folder and keeps count of its size, so that pieces can name offsets.
struct SavWriter {
    std::FILE* File = nullptr;
    // Counts the bytes handed to fwrite, whether or not they have reached the disk. It is a true
    // file offset only while everything goes through Put and the file is open in binary mode.
    std::uint64_t Size = 0;

    void Put(std::string_view bytes) {
        if (std::fwrite(bytes.data(), 1, bytes.size(), File) != bytes.size()) {
            std::perror("writing a saved folder");
            std::exit(1);
        }
        Size += bytes.size();
    }
};

// The stream uses the caller's buffer, which must neither be resized nor destroyed before
// CloseOut.
std::FILE* OpenOut(const std::string& name, std::vector<char>& buffer) {
    std::FILE* file = std::fopen(name.c_str(), "wb");
    if (file == nullptr) {
        std::perror(name.c_str());
        std::exit(1);
    }
    buffer.resize(std::size_t{1} << 20U);
    // Has to come before the first write to the stream.
    std::setvbuf(file, buffer.data(), _IOFBF, buffer.size());
    return file;
}

// fclose writes out what is still buffered, so a full disk may show only here.
void CloseOut(std::FILE* file, const std::string& name) {
    if (std::fclose(file) != 0) {
        std::perror(name.c_str());
        std::exit(1);
    }
}

// The plan starts with the message count and the folder's size, and the size is known only when
// the folder is finished. The records are therefore collected in body and written behind the
// header here.
void WritePlan(const std::string& name, std::uint32_t messages, std::uint64_t savSize,
               const std::string& body) {
    std::string plan;
    PutU32(plan, PlanMagic);
    PutU32(plan, messages);
    PutU64(plan, savSize);
    plan += body;
    std::vector<char> buffer;
    std::FILE* file = OpenOut(name, buffer);
    if (std::fwrite(plan.data(), 1, plan.size(), file) != plan.size()) {
        std::perror(name.c_str());
        std::exit(1);
    }
    CloseOut(file, name);
}

// Adds one message's plan record; the line count is known only once the body is written.
void PlanMessage(std::string& plan, const Message& message, std::uint64_t bodyLines,
                 const std::vector<PlanPiece>& pieces) {
    // The long-subject line counts as a line of the block: 40 body lines and a long subject give
    // 41.
    const std::uint64_t count = bodyLines + (message.LongSubject.empty() ? 0 : 1);
    PutBytes(plan, message.Head + std::to_string(count) + "\r\n");
    PutBytes(plan, message.LongSubject);
    PutU32(plan, static_cast<std::uint32_t>(pieces.size()));
    // Written field by field, 17 bytes a piece, because PlanReader::Piece reads them so; the
    // struct copied whole would bring its padding along.
    for (const auto& piece : pieces) {
        PutU64(plan, piece.Offset);
        PutU64(plan, piece.Length);
        plan += static_cast<char>(piece.AddLineEnd ? 1 : 0);
    }
    // Must stay last: the floor program reads the entry lines only after it has copied all pieces.
    PutBytes(plan, message.EntryTail);
}

// One message at a time goes into the folder, while its plan record is added to a string in
// memory. Each body is a single piece, because its lines are short and end in CR LF.
void Folder(Random& random, const std::string& savName, const std::string& planName, int messages) {
    std::vector<char> buffer;
    SavWriter sav{OpenOut(savName, buffer)};
    std::string plan;
    sav.Put("OLX saved folder\r\nSaved by the benchmark generator\r\n");
    for (int i = 0; i < messages; ++i) {
        const Message message = MakeMessage(random);
        sav.Put("|OLX$SOM|\r\n");
        sav.Put(message.Header);
        // Taken right after the header's empty line, so the piece starts at the first body line.
        const std::uint64_t start = sav.Size;
        const int lines = random.Between(5, 80);
        for (int n = 0; n < lines; ++n) {
            sav.Put(BodyLine(random));
            sav.Put("\r\n");
        }
        const PlanPiece body{start, sav.Size - start, false};
        sav.Put(random.Pick(Taglines));  // closes the message: never copied
        sav.Put("\r\n");
        PlanMessage(plan, message, static_cast<std::uint64_t>(lines), {body});
    }
    // Comes before the plan is written, so a folder that fails to close gets no new plan.
    CloseOut(sav.File, savName);
    WritePlan(planName, static_cast<std::uint32_t>(messages), sav.Size, plan);
}

void Huge(Random& random, const std::string& savName, const std::string& planName) {
    // A lower bound: the loop stops after the line that reaches it, so the body may run over by
    // less than one line.
    constexpr std::uint64_t BodyBytes = std::uint64_t{1} << 30U;
    constexpr std::uint64_t LongLineBytes = std::uint64_t{100} << 20U;
    std::vector<char> buffer;
    SavWriter sav{OpenOut(savName, buffer)};
    std::string plan;
    // A few thousand lines, repeated: a gigabyte of fresh words would only take longer.
    std::vector<std::string> pool;
    for (int i = 0; i < 4096; ++i) pool.push_back(BodyLine(random) + "\r\n");
    sav.Put("OLX saved folder\r\n");

    Message first = MakeMessage(random);
    sav.Put("|OLX$SOM|\r\n");
    sav.Put(first.Header);
    std::uint64_t start = sav.Size;
    std::uint64_t lines = 0;
    while (sav.Size - start < BodyBytes) {
        sav.Put(pool[random.Next() % pool.size()]);
        ++lines;
    }
    PlanPiece body{start, sav.Size - start, false};
    sav.Put("---\r\n");
    PlanMessage(plan, first, lines, {body});

    Message second = MakeMessage(random);
    sav.Put("|OLX$SOM|\r\n");
    sav.Put(second.Header);
    // The pieces must be in the order of their offsets, because the floor program reads the folder
    // forward only.
    std::vector<PlanPiece> pieces;
    start = sav.Size;
    sav.Put("The file below came through with Unix line ends:\r\n");
    pieces.push_back({start, sav.Size - start, false});
    // Lines that end in LF alone make one line of a DOS text file; only its first 255
    // characters are kept.
    start = sav.Size;
    while (sav.Size - start < LongLineBytes) {
        std::string piece = pool[random.Next() % pool.size()];
        // Every pool entry ends in CR LF, so there are always two characters to take off; an empty
        // line becomes a lone LF.
        piece.resize(piece.size() - 2);
        piece += '\n';
        sav.Put(piece);
    }
    // Ends the long line. These two bytes lie outside the piece that follows, hence its
    // AddLineEnd: the 255 bytes kept become 257 in the converted text.
    sav.Put("\r\n");
    pieces.push_back({start, 255, true});
    start = sav.Size;
    sav.Put("That was all of it.\r\n");
    pieces.push_back({start, sav.Size - start, false});
    sav.Put("---\r\n");
    // The 3 stands for the opening line, the long line and the closing line, and must follow any
    // change to them.
    PlanMessage(plan, second, 3, pieces);

    CloseOut(sav.File, savName);
    WritePlan(planName, 2, sav.Size, plan);
}

void Unrelated(int count, const std::string& dir) {
    for (int i = 0; i < count; ++i) {
        // Half of them 8.3 names, half long ones that a DOS search never shows.
        char name[64];
        // The number 4 gives n0000004.txt, a name of exactly eight characters before the dot; 5
        // gives unrelated-note-0000005.text.
        if (i % 2 == 0) {
            std::snprintf(name, sizeof name, "/n%07d.txt", i);
        } else {
            std::snprintf(name, sizeof name, "/unrelated-note-%07d.text", i);
        }
        const std::string path = dir + name;
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr || std::fputs("not mail\r\n", file) < 0 || std::fclose(file) != 0) {
            std::perror(path.c_str());
            std::exit(1);
        }
    }
}

// The slash is always added, so dir must not be empty: the path would then start at the root.
std::string Path(const std::string& dir, const std::string& name, std::string_view extension) {
    std::string path = dir;
    path += '/';
    path += name;
    path += extension;
    return path;
}

[[noreturn]] void Usage() {
    std::fputs(
        "usage: refolder_bench_generate folders SEED SAVDIR PLANDIR FOLDERS MESSAGES PREFIX\n"
        "       refolder_bench_generate huge SEED SAVDIR PLANDIR NAME\n"
        "       refolder_bench_generate unrelated COUNT DIR\n",
        stderr);
    // Status 2 tells a wrong call from a failed file operation, which ends with 1.
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 7 && args[0] == "folders") {
        // One generator serves all folders, each going on where the last one stopped. With the
        // same seed and MESSAGES, a larger FOLDERS therefore repeats the same first folders and
        // adds new ones.
        Random random{std::strtoull(args[1].c_str(), nullptr, 10)};
        const int folders = std::atoi(args[4].c_str());
        const int messages = std::atoi(args[5].c_str());
        for (int f = 1; f <= folders; ++f) {
            std::string name = args[6];
            if (folders > 1) {
                char number[16];
                // Three digits keep the names, up to 999, in the order in which the floor program
                // sorts them.
                std::snprintf(number, sizeof number, "%03d", f);
                name += number;
            }
            // Folder and plan must share their base name, as the floor program finds a plan by it.
            Folder(random, Path(args[2], name, ".sav"), Path(args[3], name, ".plan"), messages);
        }
        return 0;
    }
    if (args.size() == 5 && args[0] == "huge") {
        Random random{std::strtoull(args[1].c_str(), nullptr, 10)};
        Huge(random, Path(args[2], args[4], ".sav"), Path(args[3], args[4], ".plan"));
        return 0;
    }
    if (args.size() == 3 && args[0] == "unrelated") {
        Unrelated(std::atoi(args[1].c_str()), args[2]);
        return 0;
    }
    Usage();
}
