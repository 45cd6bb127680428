/*
 * Links the messages of a folder into threads by the numbers they carry and answer. AddToThreadMap
 * is called for each message in folder order, then ResolveThreads once, and only then
 * ReferencesOf, which follows the links it set. A record's position in Records is its identity:
 * Parent and Root are such positions, so the records must not be reordered or removed.
 */
#include "export/thread_map.h"

#include <algorithm>

#include "export/identity.h"

namespace {

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// Board and conference are part of the key, so equal numbers in two conferences do not meet. 0
// stands for no number, which is why a digest that happens to be 0 becomes 1.
std::uint64_t KeyOf(const MailMessage& message, std::string_view number) {
    number = Trimmed(number);
    if (number.empty()) return 0;
    Digest digest;
    AddField(digest, message.Board);
    AddNumberField(digest, message.ConferenceNumber);
    AddField(digest, message.ConferenceName);
    AddField(digest, number);
    const std::uint64_t key = DigestValue(digest);
    return key == 0 ? 1 : key;
}

// Cuts the loops: in each, every link that points forward, of which each loop has one at least.
void CutLoops(std::vector<ThreadRecord>& records) {
    // OnPath marks the records of the present walk, Done those of finished ones. Meeting OnPath
    // again closes a loop, while Done only joins a chain already checked. Each record is walked
    // once.
    enum : std::uint8_t { Unseen, OnPath, Done };
    std::vector<std::uint8_t> state(records.size(), Unseen);
    std::vector<std::uint32_t> path;
    for (std::uint32_t start = 0; start < records.size(); ++start) {
        path.clear();
        std::uint32_t at = start;
        while (at != NoMessage && state[at] == Unseen) {
            state[at] = OnPath;
            path.push_back(at);
            at = records[at].Parent;
        }
        if (at != NoMessage && state[at] == OnPath) {
            const auto loop = std::find(path.begin(), path.end(), at);
            for (auto each = loop; each != path.end(); ++each) {
                // If 2 answers 5 and 5 answers 2, the link from 2 to the later 5 is cut and 5
                // stays under 2. Records that merely lead into the loop lie before it in path and
                // keep their links.
                if (records[*each].Parent > *each) records[*each].Parent = NoMessage;
            }
        }
        for (const std::uint32_t each : path) state[each] = Done;
    }
}

// Relies on CutLoops having run, or the walk up might not end. It stops at the first record whose
// root is known, so long chains are not climbed again for each reply.
void FindRoots(std::vector<ThreadRecord>& records) {
    std::vector<std::uint32_t> path;
    for (std::uint32_t start = 0; start < records.size(); ++start) {
        path.clear();
        std::uint32_t at = start;
        while (records[at].Root == NoMessage && records[at].Parent != NoMessage) {
            path.push_back(at);
            at = records[at].Parent;
        }
        const std::uint32_t root = records[at].Root != NoMessage ? records[at].Root : at;
        records[at].Root = root;
        for (const std::uint32_t each : path) records[each].Root = root;
    }
}

}  // namespace

void AddToThreadMap(ThreadMap& map, const MailMessage& message, std::uint64_t digest,
                    bool quotedPrintable, bool skipped, bool plain) {
    ThreadRecord record;
    record.Digest = digest;
    record.Entry = message.Entry;
    record.QuotedPrintable = quotedPrintable;
    record.Skipped = skipped;
    record.Plain = plain;
    // A skipped message still gets a record, so positions follow the calls, but no keys are
    // computed for it.
    if (!skipped) {
        record.OwnKey = KeyOf(message, message.Number);
        record.AnswersKey = KeyOf(message, message.ReplyTo);
    }
    map.Records.push_back(record);
}

void ResolveThreads(ThreadMap& map) {
    std::vector<ThreadRecord>& records = map.Records;
    std::vector<std::uint32_t> byKey;
    for (std::uint32_t i = 0; i < records.size(); ++i) {
        if (records[i].OwnKey != 0) byKey.push_back(i);
    }
    // By key, and within a key in the folder's order.
    std::sort(byKey.begin(), byKey.end(), [&](std::uint32_t a, std::uint32_t b) {
        return records[a].OwnKey != records[b].OwnKey ? records[a].OwnKey < records[b].OwnKey
                                                      : a < b;
    });
    const auto keyOf = [&](std::uint32_t i) { return records[i].OwnKey; };
    for (std::uint32_t i = 0; i < records.size(); ++i) {
        const std::uint64_t wanted = records[i].AnswersKey;
        if (wanted == 0) continue;
        const auto first =
            std::lower_bound(byKey.begin(), byKey.end(), wanted,
                             [&](std::uint32_t a, std::uint64_t key) { return keyOf(a) < key; });
        const auto last =
            std::upper_bound(first, byKey.end(), wanted,
                             [&](std::uint64_t key, std::uint32_t a) { return key < keyOf(a); });
        // The first of those at or behind the reply.
        const auto behind = std::lower_bound(first, last, i);
        // Numbers may repeat in a folder, so the nearest earlier message wins: with candidates 3,
        // 7 and 12, reply 9 gets 7.
        if (behind != first) {
            records[i].Parent = *(behind - 1);
            continue;
        }
        // With no earlier candidate, a later one is taken only if it is the only one: reply 1 gets
        // 12 from {12}, but nothing from {3, 12}. The reply itself is passed over when it carries
        // the number it answers.
        const auto after = behind != last && *behind == i ? behind + 1 : behind;
        if (last - after == 1) records[i].Parent = *after;
    }
    CutLoops(records);
    FindRoots(records);
}

std::vector<std::uint32_t> ReferencesOf(const ThreadMap& map, std::uint32_t index) {
    const std::vector<ThreadRecord>& records = map.Records;
    std::vector<std::uint32_t> above;
    if (records[index].Parent == NoMessage) return above;
    const std::uint32_t root = records[index].Root;
    // Climbs from the parent and stops one short of MaxReferences, which leaves a place for the
    // root.
    for (std::uint32_t at = records[index].Parent;
         at != NoMessage && above.size() + 1 < MaxReferences; at = records[at].Parent) {
        above.push_back(at);
        if (at == root) break;
    }
    // A chain too long loses its middle: the root and the nearest messages stay. The reversal then
    // puts the root first and the parent last, as BuildHeader needs them.
    if (above.back() != root) above.push_back(root);
    std::reverse(above.begin(), above.end());
    return above;
}
