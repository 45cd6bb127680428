// Arbitrary bytes as a saved folder, read by refolder-mail's OLX reader and by the converter's
// own reading path: both must find the same messages, the same header values and the same body
// lines (the converter's cut at 255 characters aside).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "mail/body.h"
#include "mail/olx_folder.h"
#include "reading/header_lines.h"
#include "reading/header_parser.h"
#include "reading/saved_folder.h"
#include "runtime/numbers.h"
#include "runtime/text_file.h"

namespace {

// Only the fields listed here are compared, so a new field of MessageHeader goes unchecked until
// it is added. Both headers must be cleared before they are filled, or values left from an earlier
// message would count as differences.
bool SameHeader(const MessageHeader& a, const MessageHeader& b) {
    return a.Bbs == b.Bbs && a.ConfNumber == b.ConfNumber && a.ConfName == b.ConfName &&
           a.Number == b.Number && a.ReplyTo == b.ReplyTo && a.Private == b.Private &&
           a.Receipt == b.Receipt && a.ExHeader == b.ExHeader && a.Date == b.Date &&
           a.Time == b.Time && a.From == b.From && a.To == b.To && a.Subject == b.Subject &&
           a.Read == b.Read && a.LongSubject == b.LongSubject &&
           a.HasLongSubject == b.HasLongSubject;
}

std::vector<std::string> ReaderBody(ByteFile& file, const MailMessage& message) {
    std::vector<std::string> lines;
    BodyCursor cursor = StartBody(message);
    LinePiece piece;
    std::string line;
    while (NextBodyPiece(file, cursor, piece)) {
        line += piece.Bytes;
        if (piece.LineEnds) {
            // The cut waits until the line is whole. Pieces of 200 and 100 characters each pass
            // the limit of 255 alone, but joined they must come down to 255. The minimum keeps
            // resize from padding a shorter line.
            line.resize(std::min<std::size_t>(line.size(), MaxTextLength));
            lines.push_back(line);
            line.clear();
        }
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzFolder& folder = ReadingFolder();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    PutOnly(folder, "F.sav", bytes);

    OlxFolder olx;
    if (OpenOlxFolder((folder.HostDirectory / "F.sav").string(), olx) != 0) Broken("open failed");
    TextFile saved;
    TextFile temp;
    OpenSavedFolder(saved, folder.DosFolder);
    MessageHeader converted;
    MessageHeader fromReader;
    MailMessage message;
    std::string line;
    // Both readers go through the same file in step, one message a turn. The converter's side
    // decides when the loop ends, so the reader is asked once more after it.
    while (!AtEnd(saved)) {
        if (!ReadOlxMessage(olx, message)) Broken("the reader finds fewer messages");
        ClearHeader(converted);
        // Needed even when the comparison below is left out, because it moves the saved folder on
        // to the body that StageBody reads.
        ParseHeader(saved, converted);
        ClearHeader(fromReader);
        // A header line the reader cut is longer than any the converter looks at whole.
        if (!message.HeaderCut) {
            for (const HeaderLine& header : message.HeaderLines) {
                // Puts the line together again from its parts: "To" and "ANN" give "To: ANN", and
                // an empty value gives "To:" without the space. The converter's own
                // ApplyHeaderLine then interprets it, so a difference points to how the reader
                // split the lines.
                const std::string whole = header.Key + ":" + (header.Value.empty() ? "" : " ") + header.Value;
                ApplyHeaderLine(Cut(whole, MaxTextLength), fromReader);
            }
            if (!SameHeader(converted, fromReader)) Broken("a header reads differently");
        }
        Assign(temp, folder.DosFolder + ".tmp");
        OpenWrite(temp);
        const std::uint64_t staged = StageBody(saved, temp);
        Close(temp);
        if (staged != message.BodyLines) Broken("the body has another number of lines");
        OpenRead(temp);
        const std::vector<std::string> readerLines = ReaderBody(olx.File, message);
        std::size_t at = 0;
        while (!AtEnd(temp)) {
            ReadLine(temp, line);
            // The size is tested first, so a reader with too few lines breaks here without an
            // access past the end; one with too many is caught after the loop.
            if (at >= readerLines.size() || readerLines[at] != line) Broken("a body line reads differently");
            ++at;
        }
        if (at != readerLines.size()) Broken("the body streams more lines");
        Close(temp);
        Erase(temp);
    }
    if (ReadOlxMessage(olx, message)) Broken("the reader finds more messages");
    Close(saved);
    (void)TakeIo();
    return 0;
}
