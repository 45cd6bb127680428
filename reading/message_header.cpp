/*
 * Resets a MessageHeader and lays text into its fixed-width fields.
 */
#include "reading/message_header.h"

#include <algorithm>

void ClearHeader(MessageHeader& header) {
    header.Bbs.clear();
    header.ConfNumber = 0;
    header.ConfName.clear();
    // PutChars leaves the positions behind a short text alone, so these blanks become its padding.
    header.Number.fill(' ');
    header.ReplyTo.fill(' ');
    header.Private = false;
    header.Receipt = false;
    header.ExHeader = false;
    header.Date.fill(' ');
    header.Time.fill(' ');
    header.From.assign(NameFieldLength, ' ');
    header.To.assign(NameFieldLength, ' ');
    header.Subject.assign(NameFieldLength, ' ');
    header.Read = false;
    header.LongSubject.clear();
    header.HasLongSubject = false;
}

void PutChars(std::span<char> field, std::string_view text) {
    // Bounded by both sizes: into 8 positions, 10 characters copy 8 and 3 copy 3.
    std::copy_n(text.begin(), std::min(text.size(), field.size()), field.begin());
}
