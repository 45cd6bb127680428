#include "mail/byte_file.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t WindowSize = std::size_t{64} * 1024;

// Makes the window hold offset; false past the end or after a failure.
bool Load(ByteFile& file, std::uint64_t offset) {
    if (offset >= file.Window.size() + file.WindowStart || offset < file.WindowStart ||
        file.Window.empty()) {
        if (file.Error != 0 || offset >= file.Size) return false;
        file.Window.resize(WindowSize);
        std::size_t got = 0;
        const int code = HostReadPath(file.File, offset, file.Window, got);
        file.Window.resize(code == 0 ? got : 0);
        file.WindowStart = offset;
        if (code != 0 || got == 0) {
            // A file that shrank while it was read fails like a read.
            file.Error = code != 0 ? code : PathNotRegular;
            file.ErrorOffset = offset;
            return false;
        }
    }
    return true;
}

}  // namespace

int OpenByteFile(std::string_view path, ByteFile& file) {
    file.Path = std::string(path);
    file.Window.clear();
    file.WindowStart = 0;
    file.Size = 0;
    file.Error = HostOpenPath(path, file.File);
    if (file.Error == 0) file.Error = HostPathSize(file.File, file.Size);
    file.ErrorOffset = 0;
    return file.Error;
}

int ByteAt(ByteFile& file, std::uint64_t offset) {
    if (!Load(file, offset)) return -1;
    return static_cast<unsigned char>(file.Window[offset - file.WindowStart]);
}

bool TextEndsAt(ByteFile& file, std::uint64_t offset) {
    const int byte = ByteAt(file, offset);
    return byte < 0 || byte == CtrlZByte;
}

bool ReadPiece(ByteFile& file, std::uint64_t& offset, LinePiece& piece) {
    if (!Load(file, offset)) return false;
    // A CR that is the window's last byte would have its LF in the next window.
    if (offset + 1 == file.WindowStart + file.Window.size() && offset + 1 < file.Size) {
        file.Window.clear();
        if (!Load(file, offset)) return false;
    }
    const char* begin = file.Window.data() + (offset - file.WindowStart);
    const char* end = file.Window.data() + file.Window.size();
    if (*begin == CtrlZByte) return false;
    // The first CR, then the first Ctrl-Z in front of it: memchr looks at many bytes at a time.
    const auto* carriageReturn =
        static_cast<const char*>(std::memchr(begin, CarriageReturnByte, end - begin));
    const char* stop = carriageReturn == nullptr ? end : carriageReturn;
    if (const auto* ctrlZ = static_cast<const char*>(std::memchr(begin, CtrlZByte, stop - begin)))
        stop = ctrlZ;
    const bool windowEndsFile = file.WindowStart + file.Window.size() == file.Size;
    if (stop != end && *stop == CarriageReturnByte && stop + 1 == end && !windowEndsFile) {
        // Taken up at the next call, in a window that holds what follows it.
        piece.Bytes = std::string_view(begin, static_cast<std::size_t>(stop - begin));
        piece.LineEnds = false;
        offset += piece.Bytes.size();
        return true;
    }
    piece.Bytes = std::string_view(begin, static_cast<std::size_t>(stop - begin));
    offset += piece.Bytes.size();
    if (stop == end) {
        piece.LineEnds = windowEndsFile;
        return true;
    }
    piece.LineEnds = true;
    if (*stop == CarriageReturnByte) {
        ++offset;
        if (stop + 1 != end && stop[1] == LineFeedByte) ++offset;
    }
    return true;
}

bool ReadLineAt(ByteFile& file, std::uint64_t offset, LineSpan& line, std::string* text,
                std::size_t keep, std::uint64_t scanLimit) {
    line = LineSpan{};
    line.Begin = offset;
    if (text != nullptr) text->clear();
    // The common line, whole in the window with its CR and what follows it: found with one look
    // for its CR and one for a Ctrl-Z in front of it, without pieces.
    const bool inWindow =
        offset >= file.WindowStart && offset < file.WindowStart + file.Window.size();
    if (inWindow || Load(file, offset)) {
        const char* begin = file.Window.data() + (offset - file.WindowStart);
        const char* end = file.Window.data() + file.Window.size();
        const auto* carriageReturn =
            static_cast<const char*>(std::memchr(begin, CarriageReturnByte, end - begin));
        if (carriageReturn != nullptr && carriageReturn + 1 != end &&
            std::memchr(begin, CtrlZByte, carriageReturn - begin) == nullptr) {
            const auto length = static_cast<std::size_t>(carriageReturn - begin);
            if (text != nullptr) text->assign(begin, std::min(length, keep));
            line.Length = length;
            line.Next = offset + length + (carriageReturn[1] == LineFeedByte ? 2 : 1);
            return true;
        }
    }
    LinePiece piece;
    std::uint64_t at = offset;
    while (ReadPiece(file, at, piece)) {
        if (text != nullptr && text->size() < keep) {
            text->append(piece.Bytes.substr(0, keep - text->size()));
        }
        line.Length += piece.Bytes.size();
        if (piece.LineEnds) break;
        if (line.Length > scanLimit) {
            line.TooLong = true;
            break;
        }
    }
    if (at == offset) return false;
    line.Next = at;
    return true;
}
