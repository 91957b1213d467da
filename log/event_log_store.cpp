#include "event_log_store.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool isAscii(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace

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
    return far->second;
}

EventLogStore::EventLogStore(qsizetype capacity)
    : m_capacity(capacity) {}

bool EventLogStore::makeRoomFor(qsizetype size) {
    try {
        const std::uint64_t end = m_bytes + std::uint64_t(size);
        while (qsizetype(m_text.size()) * kTextBlockBytes < qsizetype(end))
            m_text.push_back(std::make_shared_for_overwrite<char[]>(kTextBlockBytes));
        // Room for a time that may have to be kept whole.
        if (m_farTimes.size() == m_farTimes.capacity())
            m_farTimes.reserve(std::max<std::size_t>(16, 2 * m_farTimes.capacity()));
        if (qsizetype(m_offsets.size()) * kEntriesPerBlock == m_count) {
            auto offsets = std::make_shared_for_overwrite<std::uint64_t[]>(kEntriesPerBlock);
            auto firstBytes = std::make_shared_for_overwrite<char[]>(kEntriesPerBlock);
            auto times = std::make_shared_for_overwrite<std::int32_t[]>(kEntriesPerBlock);
            m_offsets.reserve(m_offsets.size() + 1);
            m_firstBytes.reserve(m_firstBytes.size() + 1);
            m_timeOffsets.reserve(m_timeOffsets.size() + 1);
            m_blockTimes.reserve(m_blockTimes.size() + 1);
            // Nothing below can fail: the lists grow together or not at all.
            m_offsets.push_back(std::move(offsets));
            m_firstBytes.push_back(std::move(firstBytes));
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
    if (m_count % kEntriesPerBlock == 0)
        m_blockTimes[block] = receivedAt;
    const qint64 offset = receivedAt - m_blockTimes[block];
    const bool fits = offset > kFarTime && offset <= std::numeric_limits<std::int32_t>::max();
    m_timeOffsets[block][m_count % kEntriesPerBlock] = fits ? std::int32_t(offset) : kFarTime;
    if (!fits)
        m_farTimes.emplace_back(m_count, receivedAt);
}

bool EventLogStore::append(QStringView text, qint64 receivedAt) {
    if (m_count >= m_capacity)
        return false;
    m_scratch.resize(m_toUtf8.requiredSpace(text.size()));
    const auto size = qsizetype(m_toUtf8.appendToBuffer(m_scratch.data(), text) - m_scratch.data());
    // Make room first, so that a refusal leaves the store as it was.
    if (!makeRoomFor(size))
        return false;

    m_offsets[m_count / kEntriesPerBlock][m_count % kEntriesPerBlock] = m_bytes;
    m_firstBytes[m_count / kEntriesPerBlock][m_count % kEntriesPerBlock] =
        size > 0 ? asciiLower(m_scratch[0]) : '\0';
    storeTime(receivedAt);
    qsizetype copied = 0;
    while (copied < size) {
        const qsizetype inBlock = qsizetype(m_bytes % kTextBlockBytes);
        const qsizetype part = std::min(size - copied, kTextBlockBytes - inBlock);
        std::memcpy(m_text[m_bytes / kTextBlockBytes].get() + inBlock,
                    m_scratch.constData() + copied, part);
        copied += part;
        m_bytes += std::uint64_t(part);
    }
    ++m_count;
    return true;
}

void EventLogStore::clear() {
    // Copies made before keep their blocks; the store starts on new ones.
    m_text.clear();
    m_offsets.clear();
    m_firstBytes.clear();
    m_timeOffsets.clear();
    m_blockTimes.clear();
    m_farTimes.clear();
    m_count = 0;
    m_bytes = 0;
}

bool EventLogStore::startsWithAscii(qsizetype index, const QByteArray& prefix) const {
    const std::uint64_t start = startOf(index);
    if (endOf(index) - start < std::uint64_t(prefix.size()))
        return false;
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
        if (lowered.isEmpty())
            return m_count > 0 ? 0 : -1;
        // Most entries differ in their first byte: scan those, then look closer.
        for (qsizetype block = 0; block * kEntriesPerBlock < m_count; ++block) {
            const char* first = m_firstBytes[block].get();
            const qsizetype inBlock =
                std::min(kEntriesPerBlock, m_count - block * kEntriesPerBlock);
            for (const char* at = first;
                 (at = static_cast<const char*>(std::memchr(at, lowered[0], first + inBlock - at)));
                 ++at) {
                const qsizetype index = block * kEntriesPerBlock + (at - first);
                if (startsWithAscii(index, lowered))
                    return index;
            }
        }
        return -1;
    }
    for (qsizetype i = 0; i < m_count; ++i)
        if (at(i).startsWith(prefix, Qt::CaseInsensitive))
            return i;
    return -1;
}
