// Header fields of an exported message as RFC 5322 wants them: printable ASCII and blanks only,
// lines folded at blanks to 78 characters where they can be and never longer than 998, and
// text that is no plain ASCII carried as RFC 2047 encoded words of UTF-8, none longer than 75
// characters. Lines end in LF here; a writer that wants CR LF puts them in.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "mail/code_pages.h"

inline constexpr std::size_t FoldAt = 78;
inline constexpr std::size_t MaxEncodedWord = 75;

struct HeaderBlock {
    std::string Text;
    // Where the line being written begins in Text, and where the field being written has its
    // first atom.
    std::size_t LineStart = 0;
    std::size_t BodyStart = 0;
    // The line holds an encoded word, and so may hold no more than 76 characters.
    bool LineHasEncodedWord = false;
};

// Folder bytes as header text: UTF-8, a TAB a blank, every other control shown by its picture
// (so that no control can end or begin a line), and no blanks at either end. The text stands in
// bytes when they are plain ASCII, otherwise in storage: valid while both are.
[[nodiscard]] std::string_view HeaderText(CodePage page, std::string_view bytes,
                                          std::string& storage);

// Unstructured text (Subject, X- fields): as it is when it is plain ASCII that folds, otherwise
// encoded words by the rules for text.
void AddTextField(HeaderBlock& block, std::string_view name, std::string_view utf8);

// A mailbox: the display name (plain ASCII as atoms or a quoted string, otherwise encoded words
// by the rules for phrases, where a comma, a quote or a colon is always encoded) and the address.
void AddAddressField(HeaderBlock& block, std::string_view name, std::string_view displayUtf8,
                     std::string_view address);

// Tokens of ASCII that must stay whole (message IDs, a date's parts), folded between them.
void AddTokenField(HeaderBlock& block, std::string_view name,
                   const std::vector<std::string>& tokens);
void AddTokenField(HeaderBlock& block, std::string_view name, std::string_view token);

// A field of plain ASCII words, folded at its blanks.
void AddPlainField(HeaderBlock& block, std::string_view name, std::string_view ascii);
