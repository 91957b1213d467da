#include "event_log_store.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool isAscii(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace

EventLogStore::EventLogStore(qsizetype capacity) : m_capacity(capacity) {}

bool EventLogStore::append(QStringView text) {
    if (m_count >= m_capacity)
        return false;
    const QByteArray bytes = text.toUtf8();
    try {
        // Make room first, so that a refusal leaves the store as it was.
        const std::uint64_t end = m_bytes + std::uint64_t(bytes.size());
        while (qsizetype(m_text.size()) * kTextBlockBytes < qsizetype(end))
            m_text.push_back(std::make_unique_for_overwrite<char[]>(kTextBlockBytes));
        if (qsizetype(m_offsets.size()) * kOffsetsPerBlock == m_count)
            m_offsets.push_back(std::make_unique_for_overwrite<std::uint64_t[]>(kOffsetsPerBlock));
    } catch (const std::bad_alloc&) {
        return false;
    }

    m_offsets[m_count / kOffsetsPerBlock][m_count % kOffsetsPerBlock] = m_bytes;
    std::uint64_t at = m_bytes;
    qsizetype copied = 0;
    while (copied < bytes.size()) {
        const qsizetype inBlock = qsizetype(at % kTextBlockBytes);
        const qsizetype part = std::min(bytes.size() - copied, kTextBlockBytes - inBlock);
        std::memcpy(m_text[at / kTextBlockBytes].get() + inBlock, bytes.constData() + copied, part);
        copied += part;
        at += part;
    }
    m_bytes = at;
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
    const std::uint64_t end = std::min(endOf(index), start + std::uint64_t(maxBytes));
    QByteArray bytes(qsizetype(end - start), Qt::Uninitialized);
    copyBytes(start, end, bytes.data());
    return QString::fromUtf8(bytes);
}

void EventLogStore::clear() {
    m_text.clear();
    m_offsets.clear();
    m_count = 0;
    m_bytes = 0;
}

bool EventLogStore::startsWithAscii(qsizetype index, const QByteArray& prefix) const {
    const std::uint64_t start = startOf(index);
    if (endOf(index) - start < std::uint64_t(prefix.size()))
        return false;
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        const std::uint64_t at = start + std::uint64_t(i);
        if (asciiLower(m_text[at / kTextBlockBytes][at % kTextBlockBytes]) != prefix[i])
            return false;
    }
    return true;
}

qsizetype EventLogStore::findFirstStartingWith(QStringView prefix) const {
    if (isAscii(prefix)) {
        // The common case, and the fast one: compare bytes, never decode.
        QByteArray lowered = prefix.toLatin1();
        std::transform(lowered.begin(), lowered.end(), lowered.begin(), asciiLower);
        for (qsizetype i = 0; i < m_count; ++i)
            if (startsWithAscii(i, lowered))
                return i;
        return -1;
    }
    for (qsizetype i = 0; i < m_count; ++i)
        if (at(i).startsWith(prefix, Qt::CaseInsensitive))
            return i;
    return -1;
}
