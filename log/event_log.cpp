/*
 * Stores log entries as UTF-8 in fixed-size blocks, announces each one, and finds the first entry
 * that begins with a given text. Both ways of appending end in store(), which first gets all the
 * memory it needs, then writes offset, time, kind, text and key at position m_count, and raises
 * the count last. The search scans the 16-bit first-character keys and decodes stored text only
 * where a key matches.
 */
#include "log/event_log.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// The key of the character a text begins with; none for an empty text.
char16_t firstKey(QStringView text) {
    if (text.isEmpty())
        return 0;
    // A surrogate pair is joined before folding, as its halves have no case of their own: U+10400
    // folds to U+10428, and the cut to 16 bits leaves the key 0x0428.
    const char32_t first = text.size() > 1 && text[0].isHighSurrogate() && text[1].isLowSurrogate()
                               ? QChar::surrogateToUcs4(text[0], text[1])
                               : text[0].unicode();
    return char16_t(QChar::toCaseFolded(first));
}

} // namespace

EventLog::EventLog(qsizetype capacity, QObject* parent)
    : QObject(parent)
    , m_capacity(capacity) {}

bool EventLog::makeRoomFor(qsizetype size) {
    try {
        const std::uint64_t end = m_bytes + std::uint64_t(size);
        // With 1,048,570 bytes stored, 10 more end at 1,048,580, past the first block's 1,048,576,
        // so a second block is added. A block left by a call that failed further down is found
        // here and used next time.
        while (qsizetype(m_text.size()) * kTextBlockBytes < qsizetype(end))
            m_text.push_back(std::make_shared_for_overwrite<char[]>(kTextBlockBytes));
        // Room for a time that may have to be kept whole, and for a connect's port.
        if (m_farTimes.size() == m_farTimes.capacity())
            m_farTimes.reserve(std::max<std::size_t>(16, 2 * m_farTimes.capacity()));
        // A full list is enlarged now, to 16 at first and then to twice its capacity, so that the
        // emplace_back in store() needs no memory once writing has begun.
        if (m_connectPorts.size() == m_connectPorts.capacity())
            m_connectPorts.reserve(std::max<std::size_t>(16, 2 * m_connectPorts.capacity()));
        // True for an empty log and whenever the last block is full: one block and 65,536 entries
        // ask for a second.
        if (qsizetype(m_offsets.size()) * kEntriesPerBlock == m_count) {
            // The new blocks stay in locals until every list has reserved its slot; if memory runs
            // out before that, they are freed and no list has grown.
            auto offsets = std::make_shared_for_overwrite<std::uint64_t[]>(kEntriesPerBlock);
            auto firstKeys = std::make_shared_for_overwrite<char16_t[]>(kEntriesPerBlock);
            auto times = std::make_shared_for_overwrite<std::int32_t[]>(kEntriesPerBlock);
            auto kinds = std::make_shared_for_overwrite<std::uint8_t[]>(kEntriesPerBlock);
            m_offsets.reserve(m_offsets.size() + 1);
            m_firstKeys.reserve(m_firstKeys.size() + 1);
            m_timeOffsets.reserve(m_timeOffsets.size() + 1);
            m_kinds.reserve(m_kinds.size() + 1);
            m_blockTimes.reserve(m_blockTimes.size() + 1);
            // Nothing below can fail: the lists grow together or not at all.
            m_offsets.push_back(std::move(offsets));
            m_firstKeys.push_back(std::move(firstKeys));
            m_timeOffsets.push_back(std::move(times));
            m_kinds.push_back(std::move(kinds));
            m_blockTimes.push_back(0);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void EventLog::storeTime(qint64 receivedAt) {
    const qsizetype block = m_count / kEntriesPerBlock;
    if (m_count % kEntriesPerBlock == 0)
        m_blockTimes[block] = receivedAt;
    const qint64 offset = receivedAt - m_blockTimes[block];
    // The lowest 32-bit value is the mark for a far time, so it can't serve as an offset. An entry
    // 250 ms after its block's first is stored as 250; one 30 days after it, at 2,592,000,000 ms,
    // exceeds 2,147,483,647 and goes to m_farTimes.
    const bool fits = offset > kFarTime && offset <= std::numeric_limits<std::int32_t>::max();
    m_timeOffsets[block][m_count % kEntriesPerBlock] = fits ? std::int32_t(offset) : kFarTime;
    if (!fits)
        m_farTimes.emplace_back(m_count, receivedAt);
}

bool EventLog::append(QStringView text, qint64 receivedAt, EntryKind kind, const QString& port) {
    // requiredSpace() gives an upper bound, so the buffer may be longer than the text; size counts
    // the bytes really written.
    m_scratch.resize(m_toUtf8.requiredSpace(text.size()));
    const auto size = qsizetype(m_toUtf8.appendToBuffer(m_scratch.data(), text) - m_scratch.data());
    return store(QByteArrayView(m_scratch.constData(), size), receivedAt, kind, port);
}

bool EventLog::appendUtf8(QByteArrayView text, qint64 receivedAt, EntryKind kind,
                          const QString& port) {
    return store(text, receivedAt, kind, port);
}

bool EventLog::store(QByteArrayView utf8, qint64 receivedAt, EntryKind kind, const QString& port) {
    const qsizetype size = utf8.size();
    // Make room first, so that a refusal leaves the store as it was.
    if (m_count >= m_capacity || !makeRoomFor(size))
        return false;

    const std::uint64_t start = m_bytes;
    m_offsets[m_count / kEntriesPerBlock][m_count % kEntriesPerBlock] = start;
    storeTime(receivedAt);
    m_kinds[m_count / kEntriesPerBlock][m_count % kEntriesPerBlock] = std::uint8_t(kind);
    if (kind == EntryKind::Connect)
        m_connectPorts.emplace_back(m_count, port);
    qsizetype copied = 0;
    // Ten bytes that begin 6 bytes before a block's end are copied as 6, then as 4 at the start of
    // the next block.
    while (copied < size) {
        const qsizetype inBlock = qsizetype(m_bytes % kTextBlockBytes);
        const qsizetype part = std::min(size - copied, kTextBlockBytes - inBlock);
        std::memcpy(m_text[m_bytes / kTextBlockBytes].get() + inBlock, utf8.data() + copied, part);
        copied += part;
        m_bytes += std::uint64_t(part);
    }
    // The key of the character the entry begins with; none for an empty entry.
    std::uint64_t at = start;
    // The key is decoded from the stored bytes, so it has to come after the copy; text given as
    // UTF-16 and as UTF-8 gets its key the same way.
    m_firstKeys[m_count / kEntriesPerBlock][m_count % kEntriesPerBlock] =
        size == 0 ? 0 : char16_t(QChar::toCaseFolded(codePointAt(at, m_bytes)));
    // The count goes up once the entry is complete, and the signal follows, so a directly
    // connected slot can read the entry by its index.
    ++m_count;
    emit appended(m_count - 1);
    return true;
}

void EventLog::clear() {
    // Copies made before keep their blocks; the store starts on new ones.
    m_text.clear();
    m_offsets.clear();
    m_firstKeys.clear();
    m_timeOffsets.clear();
    m_kinds.clear();
    m_blockTimes.clear();
    m_farTimes.clear();
    m_connectPorts.clear();
    m_count = 0;
    m_bytes = 0;
    emit cleared();
}

bool EventLog::startsWithFolded(qsizetype index, const std::u32string& folded) const {
    std::uint64_t at = startOf(index);
    const std::uint64_t end = endOf(index);
    // An entry shorter than the prefix reaches its end first and does not match.
    for (const char32_t wanted : folded)
        if (at >= end || QChar::toCaseFolded(codePointAt(at, end)) != wanted)
            return false;
    return true;
}

qsizetype EventLog::findFirstStartingWith(QStringView prefix) const {
    if (prefix.isEmpty())
        return m_count > 0 ? 0 : -1;
    std::u32string folded;
    for (const char32_t code : prefix.toUcs4())
        folded.push_back(QChar::toCaseFolded(code));
    const char16_t key = firstKey(prefix);
    // Most entries differ in their first character: scan the keys, then look closer.
    for (qsizetype block = 0; block * kEntriesPerBlock < m_count; ++block) {
        const char16_t* keys = m_firstKeys[block].get();
        // The last block may be partly filled, and its unused keys are uninitialized: with 70,000
        // entries, the second block is scanned for 4,464 keys only.
        const char16_t* const end =
            keys + std::min(kEntriesPerBlock, m_count - block * kEntriesPerBlock);
        for (const char16_t* at = keys; (at = std::find(at, end, key)) != end; ++at) {
            const qsizetype index = block * kEntriesPerBlock + (at - keys);
            if (startsWithFolded(index, folded))
                return index;
        }
    }
    return -1;
}
