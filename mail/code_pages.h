// The code pages a folder's text may be written in, and the way its bytes become UTF-8 when
// they leave the program.
//
// What every byte of a page stands for:
// - 0x00-0x1F and 0x7F are the controls of the same value in every page. They stay controls in
//   converted text, so that a TAB stays a TAB in an export; only what is shown on a terminal is
//   made visible, through AppendVisible.
// - 0x20-0x7E are ASCII in every page.
// - 0x80-0xFF are the page's own characters, the same as glibc's iconv gives for the page.
// - Five bytes of 1252 have no character: 0x81, 0x8D, 0x8F, 0x90 and 0x9D. Each becomes the C1
//   control of its own value (U+0081 ...), as web browsers read them, so that every byte still
//   gives one code point and none is lost; a terminal shows them as U+FFFD.
#pragma once

#include <string>
#include <string_view>

enum class CodePage { Cp437, Cp850, Cp852, Cp866, Cp1252 };

// True and the page for "437", "850", "852", "866" or "1252", each also with "cp" or "CP" in
// front ("cp437"); false, with page unchanged, for any other name.
[[nodiscard]] bool ParseCodePage(std::string_view name, CodePage& page);

// The page's name in the form ParseCodePage takes back: "cp437" ...
[[nodiscard]] std::string_view CodePageName(CodePage page);

// The Unicode code point a byte of the page stands for; every byte has one.
[[nodiscard]] char32_t CodePoint(CodePage page, unsigned char byte);

// Appends the UTF-8 form of the page's bytes to out, one code point for every byte. Text stays
// bytes inside the program; this is where it leaves.
void AppendUtf8(CodePage page, std::string_view bytes, std::string& out);

// Appends one code point as UTF-8; a surrogate or a point past U+10FFFF, which UTF-8 cannot
// carry, is appended as U+FFFD.
void AppendCodePoint(char32_t point, std::string& out);

// Appends UTF-8 text with every control made visible, for a terminal: a C0 control (U+0000 to
// U+001F) becomes its picture U+2400 + c, DEL (U+007F) becomes U+2421, a C1 control (U+0080 to
// U+009F) becomes U+FFFD. Every byte that does not belong to a well-formed UTF-8 sequence (a stray
// or missing continuation byte, an overlong form, a surrogate, a point past U+10FFFF) is shown as
// one U+FFFD. Everything else passes through unchanged.
void AppendVisible(std::string_view utf8, std::string& out);

// Appends text that should be UTF-8 (a host path) with every byte that does not belong to a
// well-formed sequence shown as one U+FFFD, as AppendVisible does; controls stay as they are.
void AppendWellFormed(std::string_view text, std::string& out);
