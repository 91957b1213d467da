/*
 * Reads entries back from the shared blocks: an index leads to a block and a slot, the slot to a
 * start offset, and the offset to bytes that may run on into the next text block. at() and head()
 * decode a copy, while utf8() avoids copying when it can. Times and ports that have no slot are
 * found by binary search in lists sorted by entry.
 */
#include "log/event_log_entries.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>

char32_t EventLogEntries::codePointAt(std::uint64_t& at, std::uint64_t end) const {
    // The store writes only whole UTF-8 sequences, so a lead byte says how many follow.
    const auto lead = static_cast<unsigned char>(byteAt(at++));
    if (lead < 0x80)
        return lead;
    const int following = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
    // The mask keeps the lead byte's payload bits. For E2 82 AC two bytes follow, so the mask is
    // 0x0F: 0x2, then 0x82, then 0x20AC.
    char32_t code = lead & (0x3F >> following);
    for (int i = 0; i < following && at < end; ++i)
        code = (code << 6) | (static_cast<unsigned char>(byteAt(at++)) & 0x3F);
    return code;
}

void EventLogEntries::copyBytes(std::uint64_t start, std::uint64_t end, char* out) const {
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
    // The limit counts bytes, so the cut may fall inside a character, whose remains fromUtf8()
    // then replaces or drops.
    const std::uint64_t end = std::min(endOf(index), start + std::uint64_t(maxBytes));
    QByteArray bytes(qsizetype(end - start), Qt::Uninitialized);
    copyBytes(start, end, bytes.data());
    return QString::fromUtf8(bytes);
}

QByteArrayView EventLogEntries::utf8(qsizetype index, QByteArray& scratch) const {
    const std::uint64_t start = startOf(index);
    const std::uint64_t end = endOf(index);
    const auto size = qsizetype(end - start);
    if (size == 0)
        return {};
    // Compares the last byte, not the end: 10 bytes from 1,048,566 end exactly at the block's edge
    // and still lie in one block.
    if (start / kTextBlockBytes == (end - 1) / kTextBlockBytes)
        return {m_text[start / kTextBlockBytes].get() + start % kTextBlockBytes, size};
    scratch.resize(size);
    copyBytes(start, end, scratch.data());
    return scratch;
}

qint64 EventLogEntries::receivedAt(qsizetype index) const {
    const std::int32_t offset = m_timeOffsets[index / kEntriesPerBlock][index % kEntriesPerBlock];
    if (offset != kFarTime)
        return m_blockTimes[index / kEntriesPerBlock] + offset;
    const auto far = std::lower_bound(m_farTimes.begin(), m_farTimes.end(), index,
                                      [](const auto& kept, qsizetype i) { return kept.first < i; });
    // The mark is stored only together with a pair in m_farTimes, so the search finds this entry's
    // own.
    return far->second;
}

QString EventLogEntries::connectPort(qsizetype index) const {
    const auto connect =
        std::lower_bound(m_connectPorts.begin(), m_connectPorts.end(), index,
                         [](const auto& kept, qsizetype i) { return kept.first < i; });
    return connect != m_connectPorts.end() && connect->first == index ? connect->second : QString();
}
