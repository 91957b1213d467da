#include "log/recording_line.h"

#include <array>
#include <cstring>

namespace {

constexpr qsizetype kCsvFields = 4;
constexpr qsizetype kCsvTextField = 3;

// Whether bytes are UTF-8 without NUL, as every entry the terminal keeps is. Eight bytes of
// ASCII are looked at in one go, the rest byte by byte.
bool isPlainUtf8(QByteArrayView bytes) {
    constexpr quint64 kHighBits = 0x8080808080808080ULL;
    constexpr quint64 kLowBits = 0x0101010101010101ULL;
    const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* const end = at + bytes.size();
    while (at < end) {
        if (end - at >= 8) {
            quint64 word;
            std::memcpy(&word, at, 8);
            // ASCII with no zero byte among the eight.
            if ((word & kHighBits) == 0 && ((word - kLowBits) & ~word & kHighBits) == 0) {
                at += 8;
                continue;
            }
        }
        const unsigned char lead = *at++;
        if (lead == 0)
            return false;
        if (lead < 0x80)
            continue;
        // The second byte's range rules out overlong forms, surrogates and code points
        // beyond U+10FFFF.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        int following = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            following = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            following = 2;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            following = 3;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (end - at < following || *at < low || *at > high)
            return false;
        for (int i = 1; i < following; ++i)
            if (at[i] < 0x80 || at[i] > 0xBF)
                return false;
        at += following;
    }
    return true;
}

struct Field {
    qsizetype start = 0;
    qsizetype size = 0;
};

// The fields of an RFC 4180 row, each quoted one unquoted where it lies; none when the row
// has another number of fields or a quote out of place.
std::optional<std::array<Field, kCsvFields>> csvFields(char* data, qsizetype size) {
    std::array<Field, kCsvFields> fields;
    qsizetype count = 0;
    qsizetype at = 0;
    while (true) {
        if (count == kCsvFields)
            return std::nullopt;
        Field& field = fields[count++];
        field.start = at;
        if (at < size && data[at] == '"') {
            // Unquoted in place: the text never grows, so it is written behind the reading.
            qsizetype out = at;
            for (++at;; ++at) {
                if (at == size)
                    return std::nullopt;
                if (data[at] == '"') {
                    if (at + 1 < size && data[at + 1] == '"')
                        ++at;
                    else
                        break;
                }
                data[out++] = data[at];
            }
            field.size = out - field.start;
            ++at;
        } else {
            while (at < size && data[at] != ',' && data[at] != '"')
                ++at;
            field.size = at - field.start;
        }
        if (at == size)
            break;
        if (data[at] != ',')
            return std::nullopt;
        ++at;
    }
    if (count != kCsvFields)
        return std::nullopt;
    return fields;
}

// The time of a line, into line.instants: false, with the reason in line, when it names none.
bool readTime(QByteArrayView text, LocalTimeParser& times, RecordingLine& line) {
    const std::optional<LocalTimeParser::Instants> instants = times.instantsOf(text);
    if (!instants || instants->count == 0) {
        line.unread = instants ? UnreadReason::NoSuchTime : UnreadReason::NotALine;
        return false;
    }
    line.instants = *instants;
    return true;
}

void readLogLine(char* data, qsizetype size, QByteArrayView connectMessage, LocalTimeParser& times,
                 RecordingLine& line) {
    constexpr qsizetype kTimeLength = LocalTimeParser::kLength;
    if (size <= kTimeLength || data[kTimeLength] != '\t') {
        line.unread = UnreadReason::NotALine;
        return;
    }
    if (!readTime(QByteArrayView(data, kTimeLength), times, line))
        return;
    line.textStart = qint32(kTimeLength + 1);
    line.textSize = qint32(size - kTimeLength - 1);
    if (!connectMessage.isEmpty() &&
        QByteArrayView(data + line.textStart, line.textSize).startsWith(connectMessage))
        line.kind = EntryKind::Connect;
}

void readCsvRow(char* data, qsizetype size, LocalTimeParser& times, RecordingLine& line) {
    const auto fields = csvFields(data, size);
    if (!fields) {
        line.unread = UnreadReason::NotALine;
        return;
    }
    if (!readTime(QByteArrayView(data + (*fields)[0].start, (*fields)[0].size), times, line))
        return;
    Field text = (*fields)[kCsvTextField];
    // The apostrophe the save put before text a spreadsheet would run as a formula.
    if (text.size >= 2 && data[text.start] == '\'' &&
        QByteArrayView("=+-@\t\r").contains(data[text.start + 1])) {
        ++text.start;
        --text.size;
    }
    line.textStart = qint32(text.start);
    line.textSize = qint32(text.size);
}

} // namespace

RecordingLine readRecordingLine(char* data, qsizetype size, RecordingFormat format,
                                QByteArrayView connectMessage, LocalTimeParser& times) {
    RecordingLine line;
    // A file whose line ends a Windows editor made CR LF reads as it was.
    if (size > 0 && data[size - 1] == '\r')
        --size;
    if (!isPlainUtf8(QByteArrayView(data, size))) {
        line.unread = UnreadReason::NotText;
        return line;
    }
    if (format == RecordingFormat::Log)
        readLogLine(data, size, connectMessage, times, line);
    else
        readCsvRow(data, size, times, line);
    return line;
}
