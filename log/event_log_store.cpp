/*
 * Keeps texts and their receive times in fixed-size blocks, and reads and searches them. append()
 * encodes the text into m_scratch, has makeRoomFor() get the memory, then writes offset, key, time
 * and bytes before it counts the entry. Readers go from an index to a block and slot, and from the
 * offset there to the bytes. findFirstStartingWith() uses the keys as a filter and
 * startsWithFolded() as the real test.
 */
#include "log/event_log_store.h"

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// The key of the character an entry begins with; none for an empty entry.
char16_t firstKey(QStringView text) {
    if (text.isEmpty())
        return 0;
    // A high surrogate followed by a low one is one character and is folded as such; any other
    // first unit is taken alone.
    const char32_t first = text.size() > 1 && text[0].isHighSurrogate() && text[1].isLowSurrogate()
                               ? QChar::surrogateToUcs4(text[0], text[1])
                               : text[0].unicode();
    // Characters 0x10000 apart after folding share a key, so an equal key is a candidate, not yet
    // a match.
    return char16_t(QChar::toCaseFolded(first));
}

} // namespace

char32_t EventLogEntries::codePointAt(std::uint64_t& at, std::uint64_t end) const {
    // The store writes only whole UTF-8 sequences, so a lead byte says how many follow.
    const auto lead = static_cast<unsigned char>(byteAt(at++));
    if (lead < 0x80)
        return lead;
    const int following = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
    // One following byte gives the mask 0x1F, two 0x0F, three 0x07. C3 A9 starts as 0x03 and
    // becomes 0xE9 with the low six bits of A9.
    char32_t code = lead & (0x3F >> following);
    for (int i = 0; i < following && at < end; ++i)
        code = (code << 6) | (static_cast<unsigned char>(byteAt(at++)) & 0x3F);
    return code;
}

void EventLogEntries::copyBytes(std::uint64_t start, std::uint64_t end, char* out) const {
    // From 1,048,000 to 1,049,000 the first pass copies 576 bytes up to the block's edge, the
    // second the remaining 424.
    while (start < end) {
        const qsizetype inBlock = qsizetype(start % kTextBlockBytes);
        const qsizetype part = std::min(qsizetype(end - start), kTextBlockBytes - inBlock);
        std::memcpy(out, m_text[start / kTextBlockBytes].get() + inBlock, part);
        out += part;
        start += part;
    }
}

QString EventLogEntries::at(qsizetype index) const {
    return head(index, qsizetype(endOf(index) - startOf(index)));
}

QString EventLogEntries::head(qsizetype index, qsizetype maxBytes) const {
    const std::uint64_t start = startOf(index);
    // A maxBytes beyond the entry's length is held to the entry's end, so the next entry's bytes
    // don't show.
    const std::uint64_t end = std::min(endOf(index), start + std::uint64_t(maxBytes));
    QByteArray bytes(qsizetype(end - start), Qt::Uninitialized);
    copyBytes(start, end, bytes.data());
    return QString::fromUtf8(bytes);
}

QByteArrayView EventLogEntries::utf8(qsizetype index, QByteArray& scratch) const {
    const std::uint64_t start = startOf(index);
    const std::uint64_t end = endOf(index);
    const auto size = qsizetype(end - start);
    // An empty entry has no last byte: end - 1 below would lie before its start, and wrap around
    // when that start is 0.
    if (size == 0)
        return {};
    if (start / kTextBlockBytes == (end - 1) / kTextBlockBytes)
        return {m_text[start / kTextBlockBytes].get() + start % kTextBlockBytes, size};
    // The bytes lie in separate allocations here, so a single view needs them joined; the caller's
    // buffer keeps them alive after the return.
    scratch.resize(size);
    copyBytes(start, end, scratch.data());
    return scratch;
}

qint64 EventLogEntries::receivedAt(qsizetype index) const {
    // Index 70,000 is slot 4,464 of block 1.
    const std::int32_t offset = m_timeOffsets[index / kEntriesPerBlock][index % kEntriesPerBlock];
    if (offset != kFarTime)
        return m_blockTimes[index / kEntriesPerBlock] + offset;
    // Entries are appended in order, so the list is sorted by index and can be searched by halves.
    const auto far = std::lower_bound(m_farTimes.begin(), m_farTimes.end(), index,
                                      [](const auto& kept, qsizetype i) { return kept.first < i; });
    return far->second;
}

EventLogStore::EventLogStore(qsizetype capacity)
    : m_capacity(capacity) {}

bool EventLogStore::makeRoomFor(qsizetype size) {
    try {
        // Counts from the bytes already stored, so a text longer than a block gets as many blocks
        // as it needs, and an empty text in an empty store gets none.
        const std::uint64_t end = m_bytes + std::uint64_t(size);
        while (qsizetype(m_text.size()) * kTextBlockBytes < qsizetype(end))
            m_text.push_back(std::make_shared_for_overwrite<char[]>(kTextBlockBytes));
        // Room for a time that may have to be kept whole.
        if (m_farTimes.size() == m_farTimes.capacity())
            m_farTimes.reserve(std::max<std::size_t>(16, 2 * m_farTimes.capacity()));
        // Holds when each block so far is full, which includes having no blocks at all; the first
        // entry and the 65,537th each add one.
        if (qsizetype(m_offsets.size()) * kEntriesPerBlock == m_count) {
            // Allocating and reserving come before the first push_back, so running out of memory
            // leaves these lists equally long, as the shared block index requires.
            auto offsets = std::make_shared_for_overwrite<std::uint64_t[]>(kEntriesPerBlock);
            auto firstKeys = std::make_shared_for_overwrite<char16_t[]>(kEntriesPerBlock);
            auto times = std::make_shared_for_overwrite<std::int32_t[]>(kEntriesPerBlock);
            m_offsets.reserve(m_offsets.size() + 1);
            m_firstKeys.reserve(m_firstKeys.size() + 1);
            m_timeOffsets.reserve(m_timeOffsets.size() + 1);
            m_blockTimes.reserve(m_blockTimes.size() + 1);
            // Nothing below can fail: the lists grow together or not at all.
            m_offsets.push_back(std::move(offsets));
            m_firstKeys.push_back(std::move(firstKeys));
            m_timeOffsets.push_back(std::move(times));
            m_blockTimes.push_back(0);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void EventLogStore::storeTime(qint64 receivedAt) {
    const qsizetype block = m_count / kEntriesPerBlock;
    // The first entry of a block sets the base for the rest, so its own offset is 0.
    if (m_count % kEntriesPerBlock == 0)
        m_blockTimes[block] = receivedAt;
    const qint64 offset = receivedAt - m_blockTimes[block];
    // Clocks may step back, so negative offsets count too: 5 seconds before the base is stored as
    // -5000. The lowest value is left out because receivedAt() reads it as the mark for
    // m_farTimes.
    const bool fits = offset > kFarTime && offset <= std::numeric_limits<std::int32_t>::max();
    m_timeOffsets[block][m_count % kEntriesPerBlock] = fits ? std::int32_t(offset) : kFarTime;
    if (!fits)
        m_farTimes.emplace_back(m_count, receivedAt);
}

bool EventLogStore::append(QStringView text, qint64 receivedAt) {
    if (m_count >= m_capacity)
        return false;
    // The buffer is sized for the longest possible encoding and reused between calls; only the
    // first size bytes belong to this entry.
    m_scratch.resize(m_toUtf8.requiredSpace(text.size()));
    const auto size = qsizetype(m_toUtf8.appendToBuffer(m_scratch.data(), text) - m_scratch.data());
    // Make room first, so that a refusal leaves the store as it was.
    if (!makeRoomFor(size))
        return false;

    // Written before the copy, because the loop below moves m_bytes on to the end of the entry.
    m_offsets[m_count / kEntriesPerBlock][m_count % kEntriesPerBlock] = m_bytes;
    m_firstKeys[m_count / kEntriesPerBlock][m_count % kEntriesPerBlock] = firstKey(text);
    storeTime(receivedAt);
    qsizetype copied = 0;
    // Each pass fills at most the rest of one block; makeRoomFor() has already added the blocks
    // that the later passes reach.
    while (copied < size) {
        const qsizetype inBlock = qsizetype(m_bytes % kTextBlockBytes);
        const qsizetype part = std::min(size - copied, kTextBlockBytes - inBlock);
        std::memcpy(m_text[m_bytes / kTextBlockBytes].get() + inBlock,
                    m_scratch.constData() + copied, part);
        copied += part;
        m_bytes += std::uint64_t(part);
    }
    // Raised last, since the writes above, storeTime() included, use m_count as the new entry's
    // index.
    ++m_count;
    return true;
}

void EventLogStore::clear() {
    // Copies made before keep their blocks; the store starts on new ones.
    m_text.clear();
    m_offsets.clear();
    m_firstKeys.clear();
    m_timeOffsets.clear();
    m_blockTimes.clear();
    m_farTimes.clear();
    // Both totals must go to zero along with the lists: makeRoomFor() compares them with the
    // number of blocks to see when to add one.
    m_count = 0;
    m_bytes = 0;
}

bool EventLogStore::startsWithFolded(qsizetype index, const std::u32string& folded) const {
    std::uint64_t at = startOf(index);
    const std::uint64_t end = endOf(index);
    // Compares character by character, each folded by itself, and stops at the first difference or
    // where the entry ends.
    for (const char32_t wanted : folded)
        if (at >= end || QChar::toCaseFolded(codePointAt(at, end)) != wanted)
            return false;
    return true;
}

qsizetype EventLogStore::findFirstStartingWith(QStringView prefix) const {
    // Every text begins with an empty prefix, so the first entry is the answer if there is one.
    if (prefix.isEmpty())
        return m_count > 0 ? 0 : -1;
    std::u32string folded;
    for (const char32_t code : prefix.toUcs4())
        folded.push_back(QChar::toCaseFolded(code));
    const char16_t key = firstKey(prefix);
    // Most entries differ in their first character: scan the keys, then look closer.
    for (qsizetype block = 0; block * kEntriesPerBlock < m_count; ++block) {
        const char16_t* keys = m_firstKeys[block].get();
        // Stops at the last entry written, since the slots after it hold no set value.
        const char16_t* const end =
            keys + std::min(kEntriesPerBlock, m_count - block * kEntriesPerBlock);
        // When a candidate fails the full comparison, the scan goes on from the key after it;
        // find() returning end leads to the next block.
        for (const char16_t* at = keys; (at = std::find(at, end, key)) != end; ++at) {
            // Position 3 in block 1 is entry 65,539.
            const qsizetype index = block * kEntriesPerBlock + (at - keys);
            if (startsWithFolded(index, folded))
                return index;
        }
    }
    return -1;
}
