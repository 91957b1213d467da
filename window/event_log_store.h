#pragma once

#include <QByteArray>
#include <QString>
#include <QStringEncoder>
#include <QStringView>

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

// The log's entries, compactly: their UTF-8 bytes back to back, one 64-bit start offset
// per entry, and each entry's first byte in lower case, so that a search from the top
// scans one byte an entry. All live in fixed-size blocks, so growing never copies what
// is stored and an append costs the same at the ten-millionth entry as at the first.
class EventLogStore {
public:
    // As many entries as a list can number.
    static constexpr qsizetype kMostEntries = std::numeric_limits<int>::max();

    // The most entries the store takes; beyond it, append() refuses.
    explicit EventLogStore(qsizetype capacity = kMostEntries);

    qsizetype size() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }

    // Appends an entry. Returns false, storing nothing, when no more can be taken.
    bool append(QStringView text);
    QString at(qsizetype index) const;
    // The entry's text from its first maxBytes bytes: what a row can show of it.
    QString head(qsizetype index, qsizetype maxBytes) const;
    void clear();

    // The first entry, from the top, whose text begins with prefix, case ignored;
    // -1 when none does.
    qsizetype findFirstStartingWith(QStringView prefix) const;

private:
    static constexpr qsizetype kTextBlockBytes = 1 << 20;
    static constexpr qsizetype kOffsetsPerBlock = 1 << 16;

    std::uint64_t startOf(qsizetype index) const {
        return m_offsets[index / kOffsetsPerBlock][index % kOffsetsPerBlock];
    }
    std::uint64_t endOf(qsizetype index) const {
        return index + 1 < m_count ? startOf(index + 1) : m_bytes;
    }
    // Copies the bytes from start to end, which may span blocks, into out.
    void copyBytes(std::uint64_t start, std::uint64_t end, char* out) const;
    char byteAt(std::uint64_t at) const {
        return m_text[at / kTextBlockBytes][at % kTextBlockBytes];
    }
    bool startsWithAscii(qsizetype index, const QByteArray& prefix) const;

    qsizetype m_capacity;
    qsizetype m_count = 0;
    std::uint64_t m_bytes = 0;
    std::vector<std::unique_ptr<char[]>> m_text;
    std::vector<std::unique_ptr<std::uint64_t[]>> m_offsets;
    std::vector<std::unique_ptr<char[]>> m_firstBytes;
    // Each entry on its own: a broken surrogate pair must not reach into the next one.
    QStringEncoder m_toUtf8{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};
    QByteArray m_scratch;
};
