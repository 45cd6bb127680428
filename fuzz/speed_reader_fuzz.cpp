// Arbitrary bytes as a SPEED pair (the first two bytes tell where the index ends and the
// message text begins), read by refolder-mail's SPEED reader: every entry, every block it points
// at, every body measured and streamed. Nothing may read past a file, and what is found must
// hold together.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "mail/body.h"
#include "mail/speed_folder.h"
#include "tests/support/files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t split = std::min<std::size_t>((data[0] << 8 | data[1]), size - 2);
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
    const FuzzFolder& folder = ReadingFolder();
    PutOnly(folder, "F.idx", bytes.substr(0, split));
    (void)WriteWhole(folder.HostDirectory / "F.cnf", bytes.substr(split));

    SpeedFolder speed;
    if (OpenSpeedFolder((folder.HostDirectory / "F.idx").string(),
                        (folder.HostDirectory / "F.cnf").string(), speed) != 0)
        Broken("open failed");
    SpeedEntry entry;
    MailMessage message;
    std::string problem;
    std::uint32_t entries = 0;
    while (ReadSpeedEntry(speed, entry)) {
        if (++entries > split + 1) Broken("more entries than the index has bytes");
        if (!ReadSpeedBlock(speed, entry, message, problem)) continue;
        if (message.Offset >= speed.Text.Size || message.BodyBegin > speed.Text.Size)
            Broken("a block past the end of the text");
        const std::uint32_t found = MeasureSpeedBody(speed, message);
        if (found > message.BodyLines || message.BodyEnd > speed.Text.Size)
            Broken("a body measured past its count or its file");
        BodyCursor cursor = StartBody(message);
        LinePiece piece;
        std::uint64_t lines = 0;
        while (NextBodyPiece(speed.Text, cursor, piece)) {
            if (piece.LineEnds) ++lines;
            if (lines > message.BodyLines) Broken("a body streams more lines than it counts");
        }
        if (lines != found) Broken("a body streams other lines than it measures");
    }
    return 0;
}
