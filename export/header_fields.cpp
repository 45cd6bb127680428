#include "export/header_fields.h"

#include <algorithm>

namespace {

// A line that holds an encoded word may hold at most this many characters.
constexpr std::size_t EncodedLineLimit = 76;
constexpr std::string_view WordOpen = "=?utf-8?q?";
constexpr std::string_view WordClose = "?=";
// The shortest word worth starting at the end of a line: the frame and one encoded character
// of four bytes.
constexpr std::size_t ShortestWord = WordOpen.size() + WordClose.size() + 12;

enum class WordRules { Text, Phrase };

bool IsPlainAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

// atext of RFC 5322: what a display name may hold outside quotes.
bool IsAtext(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-/=?^_`{|}~").find(c) != std::string_view::npos;
}

std::size_t LineLength(const HeaderBlock& block) {
    return block.Text.size() - block.LineStart;
}

void NewLine(HeaderBlock& block) {
    block.Text += '\n';
    block.LineStart = block.Text.size();
    block.LineHasEncodedWord = false;
}

void StartField(HeaderBlock& block, std::string_view name) {
    block.LineStart = block.Text.size();
    block.Text += name;
    block.Text += ':';
    block.BodyStart = block.Text.size();
}

void EndField(HeaderBlock& block) {
    NewLine(block);
}

// A new line when a blank and an atom of size would pass the fold on this one; the field's first
// atom stays beside its name.
void MakeRoom(HeaderBlock& block, std::size_t size) {
    const std::size_t limit = block.LineHasEncodedWord ? EncodedLineLimit : FoldAt;
    if (LineLength(block) + 1 + size > limit && block.Text.size() > block.BodyStart) {
        NewLine(block);
    }
}

// Puts a blank and the atom on the line, or on a new line when it would pass the fold there.
void AddAtom(HeaderBlock& block, std::string_view atom) {
    MakeRoom(block, atom.size());
    block.Text += ' ';
    block.Text += atom;
}

// Gives each word of text between its blanks to each; runs of blanks give empty words, which
// keep the blanks.
template <typename Each>
void ForEachWord(std::string_view text, Each&& each) {
    std::size_t at = 0;
    for (;;) {
        const std::size_t blank = text.find(' ', at);
        if (blank == std::string_view::npos) {
            each(text.substr(at));
            return;
        }
        each(text.substr(at, blank - at));
        at = blank + 1;
    }
}

bool FoldsAsIs(std::string_view text, std::size_t longest) {
    if (!IsPlainAscii(text) || text.find("=?") != std::string_view::npos) return false;
    if (text.size() <= longest) return true;
    bool folds = true;
    ForEachWord(text, [&](std::string_view word) { folds = folds && word.size() <= longest; });
    return folds;
}

// Adds the words of text, never breaking a line in front of an empty one (which stands for a
// blank).
void AddAtoms(HeaderBlock& block, std::string_view text) {
    // Text that fits the line as it is gets a blank and itself, as its words one by one would.
    const std::size_t limit = block.LineHasEncodedWord ? EncodedLineLimit : FoldAt;
    if (LineLength(block) + 1 + text.size() <= limit) {
        block.Text += ' ';
        block.Text += text;
        return;
    }
    ForEachWord(text, [&](std::string_view atom) {
        if (atom.empty()) {
            block.Text += ' ';
        } else {
            AddAtom(block, atom);
        }
    });
}

bool RawInWord(char c, WordRules rules) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    if (rules == WordRules::Phrase)
        return std::string_view("!*+-/").find(c) != std::string_view::npos;
    return c > 0x20 && c < 0x7F && c != '=' && c != '?' && c != '_';
}

// The encoded form of one UTF-8 character (all of its bytes).
void EncodeCharacter(std::string_view character, WordRules rules, std::string& out) {
    constexpr char Hex[] = "0123456789ABCDEF";
    if (character.size() == 1 && character[0] == ' ') {
        out += '_';
        return;
    }
    if (character.size() == 1 && RawInWord(character[0], rules)) {
        out += character[0];
        return;
    }
    for (const char c : character) {
        const auto byte = static_cast<unsigned char>(c);
        out += '=';
        out += Hex[byte >> 4];
        out += Hex[byte & 0xF];
    }
}

std::size_t CharacterLength(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    return std::min(length, text.size() - at);
}

// The whole text as encoded words, each as long as the line it goes on leaves room for, and
// none splitting a character.
void AddEncodedWords(HeaderBlock& block, std::string_view utf8, WordRules rules) {
    std::size_t at = 0;
    std::string encoded;
    while (at < utf8.size()) {
        std::size_t room = 0;
        if (LineLength(block) + 1 + ShortestWord <= EncodedLineLimit) {
            room = std::min(MaxEncodedWord, EncodedLineLimit - LineLength(block) - 1);
        } else {
            NewLine(block);
            room = EncodedLineLimit - 1;
        }
        std::string word(WordOpen);
        while (at < utf8.size()) {
            const std::size_t length = CharacterLength(utf8, at);
            encoded.clear();
            EncodeCharacter(utf8.substr(at, length), rules, encoded);
            if (word.size() + encoded.size() + WordClose.size() > room) break;
            word += encoded;
            at += length;
        }
        word += WordClose;
        block.Text += ' ';
        block.Text += word;
        block.LineHasEncodedWord = true;
    }
}

std::string QuotedString(std::string_view ascii) {
    std::string quoted = "\"";
    for (const char c : ascii) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

}  // namespace

std::string_view HeaderText(CodePage page, std::string_view bytes, std::string& storage) {
    std::string_view text = bytes;
    if (!IsPlainAscii(bytes)) {
        std::string utf8;
        AppendUtf8(page, bytes, utf8);
        std::replace(utf8.begin(), utf8.end(), '\t', ' ');
        storage.clear();
        AppendVisible(utf8, storage);
        text = storage;
    }
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

void AddTextField(HeaderBlock& block, std::string_view name, std::string_view utf8) {
    StartField(block, name);
    if (FoldsAsIs(utf8, FoldAt - 1)) {
        AddAtoms(block, utf8);
    } else {
        AddEncodedWords(block, utf8, WordRules::Text);
    }
    EndField(block);
}

void AddAddressField(HeaderBlock& block, std::string_view name, std::string_view displayUtf8,
                     std::string_view address) {
    StartField(block, name);
    if (displayUtf8.empty()) {
        AddAtom(block, address);
        EndField(block);
        return;
    }
    // Room for the quotes around a word of a quoted string.
    if (FoldsAsIs(displayUtf8, FoldAt - 3)) {
        const bool atoms = std::all_of(displayUtf8.begin(), displayUtf8.end(),
                                       [](char c) { return c == ' ' || IsAtext(c); });
        if (atoms) {
            // Blanks between atoms mean one blank: runs of them need not be kept.
            ForEachWord(displayUtf8, [&](std::string_view word) {
                if (!word.empty()) AddAtom(block, word);
            });
        } else {
            const std::string quoted = QuotedString(displayUtf8);
            AddAtoms(block, quoted);
        }
    } else {
        AddEncodedWords(block, displayUtf8, WordRules::Phrase);
    }
    // The address in brackets, as one atom.
    MakeRoom(block, address.size() + 2);
    block.Text += " <";
    block.Text += address;
    block.Text += '>';
    EndField(block);
}

void AddTokenField(HeaderBlock& block, std::string_view name,
                   const std::vector<std::string>& tokens) {
    StartField(block, name);
    for (const std::string& token : tokens) AddAtom(block, token);
    EndField(block);
}

void AddTokenField(HeaderBlock& block, std::string_view name, std::string_view token) {
    StartField(block, name);
    AddAtom(block, token);
    EndField(block);
}

void AddPlainField(HeaderBlock& block, std::string_view name, std::string_view ascii) {
    StartField(block, name);
    AddAtoms(block, ascii);
    EndField(block);
}
