/*
 * Keeps log entries as one run of UTF-8 bytes cut into blocks, and reads them back by number. An
 * entry's length is not stored: it ends where the next one starts, or at the total byte count if
 * it is the last. Appending obtains all the blocks it needs before it writes the entry, and counts
 * the entry last. Searching has two paths: an ASCII prefix is compared with the stored bytes,
 * while any other prefix needs each entry decoded.
 */
#include "event_log_store.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Changes A to Z only, whatever the locale, so the bytes of multi-byte characters pass through
// untouched.
char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool isAscii(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace

EventLogStore::EventLogStore(qsizetype capacity)
    : m_capacity(capacity) {}

bool EventLogStore::append(QStringView text) {
    if (m_count >= m_capacity)
        return false;
    m_scratch.resize(m_toUtf8.requiredSpace(text.size()));
    // requiredSpace() is an upper limit; the true size comes from where the encoder stopped.
    const auto size = qsizetype(m_toUtf8.appendToBuffer(m_scratch.data(), text) - m_scratch.data());
    try {
        // Make room first, so that a refusal leaves the store as it was.
        const std::uint64_t end = m_bytes + std::uint64_t(size);
        // With 1,048,570 bytes stored, 10 more need a second block, as one holds 1,048,576. A
        // block added before a later allocation fails stays in the list, and the next append
        // counts it as room.
        while (qsizetype(m_text.size()) * kTextBlockBytes < qsizetype(end))
            m_text.push_back(std::make_unique_for_overwrite<char[]>(kTextBlockBytes));
        // True when every offset block is full, also at the very first entry.
        if (qsizetype(m_offsets.size()) * kOffsetsPerBlock == m_count) {
            auto offsets = std::make_unique_for_overwrite<std::uint64_t[]>(kOffsetsPerBlock);
            auto firstBytes = std::make_unique_for_overwrite<char[]>(kOffsetsPerBlock);
            m_offsets.reserve(m_offsets.size() + 1);
            m_firstBytes.reserve(m_firstBytes.size() + 1);
            // Nothing below can fail: the two lists grow together or not at all.
            m_offsets.push_back(std::move(offsets));
            m_firstBytes.push_back(std::move(firstBytes));
        }
    } catch (const std::bad_alloc&) {
        return false;
    }

    m_offsets[m_count / kOffsetsPerBlock][m_count % kOffsetsPerBlock] = m_bytes;
    // An empty entry has no first byte and gets a zero; startsWithAscii() still rejects it by its
    // length.
    m_firstBytes[m_count / kOffsetsPerBlock][m_count % kOffsetsPerBlock] =
        size > 0 ? asciiLower(m_scratch[0]) : '\0';
    qsizetype copied = 0;
    while (copied < size) {
        const qsizetype inBlock = qsizetype(m_bytes % kTextBlockBytes);
        // An entry may cross a block's end: 10 bytes at position 1,048,570 are copied as 6 and
        // then 4.
        const qsizetype part = std::min(size - copied, kTextBlockBytes - inBlock);
        std::memcpy(m_text[m_bytes / kTextBlockBytes].get() + inBlock,
                    m_scratch.constData() + copied, part);
        copied += part;
        m_bytes += std::uint64_t(part);
    }
    ++m_count;
    return true;
}

void EventLogStore::copyBytes(std::uint64_t start, std::uint64_t end, char* out) const {
    while (start < end) {
        const qsizetype inBlock = qsizetype(start % kTextBlockBytes);
        const qsizetype part = std::min(qsizetype(end - start), kTextBlockBytes - inBlock);
        std::memcpy(out, m_text[start / kTextBlockBytes].get() + inBlock, part);
        out += part;
        start += part;
    }
}

QString EventLogStore::at(qsizetype index) const {
    return head(index, qsizetype(endOf(index) - startOf(index)));
}

QString EventLogStore::head(qsizetype index, qsizetype maxBytes) const {
    const std::uint64_t start = startOf(index);
    // The limit counts bytes and can fall inside a character, whose remains then decode to a
    // replacement character.
    const std::uint64_t end = std::min(endOf(index), start + std::uint64_t(maxBytes));
    QByteArray bytes(qsizetype(end - start), Qt::Uninitialized);
    copyBytes(start, end, bytes.data());
    return QString::fromUtf8(bytes);
}

void EventLogStore::clear() {
    m_text.clear();
    m_offsets.clear();
    m_firstBytes.clear();
    // The counters must go back together with the lists, because append() compares them to decide
    // whether a new block is due.
    m_count = 0;
    m_bytes = 0;
}

bool EventLogStore::startsWithAscii(qsizetype index, const QByteArray& prefix) const {
    const std::uint64_t start = startOf(index);
    // This also keeps the loop below from reading on into the next entry.
    if (endOf(index) - start < std::uint64_t(prefix.size()))
        return false;
    // Only the entry's side is lowered here, so the prefix must arrive in lower case.
    for (qsizetype i = 0; i < prefix.size(); ++i)
        if (asciiLower(byteAt(start + std::uint64_t(i))) != prefix[i])
            return false;
    return true;
}

qsizetype EventLogStore::findFirstStartingWith(QStringView prefix) const {
    if (isAscii(prefix)) {
        // The common case, and the fast one: compare bytes, never decode.
        QByteArray lowered = prefix.toLatin1();
        std::transform(lowered.begin(), lowered.end(), lowered.begin(), asciiLower);
        // An empty prefix matches the first entry, and lowered[0] below needs at least one byte.
        if (lowered.isEmpty())
            return m_count > 0 ? 0 : -1;
        // Most entries differ in their first byte: scan those, then look closer.
        for (qsizetype block = 0; block * kOffsetsPerBlock < m_count; ++block) {
            const char* first = m_firstBytes[block].get();
            // The last block may be partly filled, and the rest of it was never written: of 70,000
            // entries the second block holds 4,464.
            const qsizetype inBlock =
                std::min(kOffsetsPerBlock, m_count - block * kOffsetsPerBlock);
            for (const char* at = first;
                 (at = static_cast<const char*>(std::memchr(at, lowered[0], first + inBlock - at)));
                 ++at) {
                // Blocks and positions are visited in ascending order, so the first full match is
                // the topmost entry.
                const qsizetype index = block * kOffsetsPerBlock + (at - first);
                if (startsWithAscii(index, lowered))
                    return index;
            }
        }
        return -1;
    }
    // Ignoring case beyond ASCII takes decoded characters, so this path decodes whole entries
    // until one matches.
    for (qsizetype i = 0; i < m_count; ++i)
        if (at(i).startsWith(prefix, Qt::CaseInsensitive))
            return i;
    return -1;
}
