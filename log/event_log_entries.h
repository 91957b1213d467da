#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

// Who an entry of the log is from.
enum class EntryKind : std::uint8_t {
    // Text the device sent.
    Received,
    // The terminal's own words.
    Message,
    // The terminal's own words that a connection has opened, naming its port.
    Connect,
};

// The log's entries as stored, for reading: their UTF-8 bytes back to back, one 64-bit
// start offset per entry, each entry's receive time and kind, and a key of each entry's
// first character with its case folded, so that a search from the top scans two bytes an
// entry whatever the script. All live in fixed-size blocks, so growing never copies what
// is stored and an append costs the same at the ten-millionth entry as at the first. The
// ports of the connect entries, which are few, are kept in a list of their own.
//
// A copy shares the blocks and sees the entries there were when it was made, however the
// store grows or is cleared afterwards: what is stored is never written again, so a copy
// may be read on another thread while the store appends.
class EventLogEntries {
public:
    qsizetype size() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }

    QString at(qsizetype index) const;
    // The entry's text from its first maxBytes bytes: what a row can show of it.
    QString head(qsizetype index, qsizetype maxBytes) const;
    // The entry's UTF-8 bytes: where they lie, or copied into scratch when they span two
    // blocks. Valid until scratch changes or this copy goes.
    QByteArrayView utf8(qsizetype index, QByteArray& scratch) const;
    // When the entry was received, in milliseconds since the epoch.
    qint64 receivedAt(qsizetype index) const;
    EntryKind kind(qsizetype index) const {
        return EntryKind(m_kinds[index / kEntriesPerBlock][index % kEntriesPerBlock]);
    }
    // The port a connect entry names; empty for any other entry.
    QString connectPort(qsizetype index) const;
    // How many UTF-8 bytes count entries from first hold together.
    qsizetype utf8Size(qsizetype first, qsizetype count) const {
        return count > 0 ? qsizetype(endOf(first + count - 1) - startOf(first)) : 0;
    }

protected:
    static constexpr qsizetype kTextBlockBytes = 1 << 20;
    static constexpr qsizetype kEntriesPerBlock = 1 << 16;
    // An entry's time is kept as milliseconds from the first time of its block, which
    // fits in 32 bits for 24 days either side; a time beyond that (a quiet log left
    // running, or a clock set back far) is kept whole in a list of its own.
    static constexpr std::int32_t kFarTime = std::numeric_limits<std::int32_t>::min();

    std::uint64_t startOf(qsizetype index) const {
        return m_offsets[index / kEntriesPerBlock][index % kEntriesPerBlock];
    }
    std::uint64_t endOf(qsizetype index) const {
        return index + 1 < m_count ? startOf(index + 1) : m_bytes;
    }
    // Copies the bytes from start to end, which may span blocks, into out.
    void copyBytes(std::uint64_t start, std::uint64_t end, char* out) const;
    char byteAt(std::uint64_t at) const {
        return m_text[at / kTextBlockBytes][at % kTextBlockBytes];
    }
    // The character whose UTF-8 begins at at, before end; at moves past it.
    char32_t codePointAt(std::uint64_t& at, std::uint64_t end) const;

    qsizetype m_count = 0;
    std::uint64_t m_bytes = 0;
    std::vector<std::shared_ptr<char[]>> m_text;
    std::vector<std::shared_ptr<std::uint64_t[]>> m_offsets;
    // A character's folded case, cut to 16 bits beyond the first plane: two characters
    // may share a key, never one character two.
    std::vector<std::shared_ptr<char16_t[]>> m_firstKeys;
    std::vector<std::shared_ptr<std::int32_t[]>> m_timeOffsets;
    std::vector<std::shared_ptr<std::uint8_t[]>> m_kinds;
    std::vector<qint64> m_blockTimes;
    // (entry, time) in entry order, for the times an offset can't hold.
    std::vector<std::pair<qsizetype, qint64>> m_farTimes;
    // (entry, port) of the connect entries, in entry order.
    std::vector<std::pair<qsizetype, QString>> m_connectPorts;
};
