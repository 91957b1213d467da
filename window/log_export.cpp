#include "log_export.h"

#include "byte_append.h"
#include "local_time_text.h"

#include <QIODevice>
#include <QString>

#include <algorithm>

namespace {

const QByteArray kWeightMarker = QByteArrayLiteral("Weight");
const QByteArray kWeightLabel = QByteArrayLiteral("Weight:");
const QByteArray kCsvHeader = QByteArrayLiteral("time,weight,unit,text\r\n");

// Enough entries between looks at the cancel flag, and enough bytes between writes, that
// neither costs anything against the formatting.
constexpr qsizetype kEntriesPerStep = 4096;
constexpr qsizetype kBytesPerWrite = 1 << 20;

bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

qsizetype skipBlanks(QByteArrayView text, qsizetype at) {
    while (at < text.size() && isBlank(text[at]))
        ++at;
    return at;
}

qsizetype skipDigits(QByteArrayView text, qsizetype at) {
    while (at < text.size() && isAsciiDigit(text[at]))
        ++at;
    return at;
}

// The number at the start of text: an optional sign, digits and at most one decimal
// point, with a digit somewhere.
QByteArrayView numberAt(QByteArrayView text) {
    qsizetype at = !text.isEmpty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    const qsizetype intEnd = skipDigits(text, at);
    qsizetype end = intEnd;
    if (end < text.size() && text[end] == '.')
        end = skipDigits(text, end + 1);
    const bool hasDigit = intEnd > at || end > intEnd + 1;
    return hasDigit ? text.first(end) : QByteArrayView();
}

// The word at the start of text: its letters, in any script.
QByteArrayView wordAt(QByteArrayView text) {
    qsizetype end = 0;
    while (end < text.size() && isAsciiLetter(text[end]))
        ++end;
    if (end == text.size() || !(text[end] & 0x80))
        return text.first(end);
    // Characters beyond ASCII follow: which of them are letters is told by decoding just
    // the run of them and the ASCII letters before.
    while (end < text.size() && (isAsciiLetter(text[end]) || text[end] & 0x80))
        ++end;
    const QString word = QString::fromUtf8(text.first(end));
    qsizetype letters = 0;
    while (letters < word.size() && word[letters].isLetter())
        ++letters;
    return text.first(word.first(letters).toUtf8().size());
}

void appendEntry(QByteArray& out, LocalTimeText& times, const EventLogEntries& entries,
                 qsizetype index, LogFileFormat format, QByteArray& scratch) {
    const QByteArrayView text = withoutLineEnd(entries.utf8(index, scratch));
    if (format == LogFileFormat::Text) {
        times.append(entries.receivedAt(index), out);
        out.append('\t');
        appendBytes(out, text);
        out.append('\n');
        return;
    }
    if (!text.contains(kWeightMarker))
        return;
    const Reading reading = readingIn(text);
    times.append(entries.receivedAt(index), out);
    out.append(',');
    appendBytes(out, reading.weight);
    out.append(',');
    appendCsvField(out, reading.unit);
    out.append(',');
    appendCsvField(out, text);
    appendBytes(out, "\r\n");
}

// Writes all of out, then empties it but keeps its room for the next bytes. A short write
// is followed by another, so that a device that takes no more (a full disk) says why.
bool writeAll(QIODevice& device, QByteArray& out) {
    qsizetype at = 0;
    qint64 written = 0;
    while (at < out.size() && (written = device.write(out.constData() + at, out.size() - at)) > 0)
        at += qsizetype(written);
    const bool all = at == out.size();
    out.resize(0);
    return all;
}

} // namespace

QByteArrayView withoutLineEnd(QByteArrayView entry) {
    qsizetype end = entry.size();
    while (end > 0 && (entry[end - 1] == '\r' || entry[end - 1] == '\n'))
        --end;
    return entry.first(end);
}

Reading readingIn(QByteArrayView entry) {
    const qsizetype label = entry.indexOf(kWeightLabel);
    if (label < 0)
        return {};
    const qsizetype numberStart = skipBlanks(entry, label + kWeightLabel.size());
    const QByteArrayView weight = numberAt(entry.sliced(numberStart));
    if (weight.isEmpty())
        return {};
    const qsizetype unitStart = skipBlanks(entry, numberStart + weight.size());
    return {weight, wordAt(entry.sliced(unitStart))};
}

void appendCsvField(QByteArray& out, QByteArrayView field) {
    const bool quoted =
        field.contains(',') || field.contains('"') || field.contains('\r') || field.contains('\n');
    if (!quoted) {
        appendBytes(out, field);
        return;
    }
    out.append('"');
    for (char c : field) {
        if (c == '"')
            out.append('"');
        out.append(c);
    }
    out.append('"');
}

QString clipboardText(const EventLogEntries& entries, qsizetype first, qsizetype count) {
    QByteArray text;
    QByteArray scratch;
    for (qsizetype i = first; i < first + count; ++i) {
        if (i > first)
            text.append('\n');
        appendBytes(text, withoutLineEnd(entries.utf8(i, scratch)));
    }
    return QString::fromUtf8(text);
}

bool writeLog(QIODevice& device, const EventLogEntries& entries, LogFileFormat format,
              std::atomic<qsizetype>& done, const std::atomic<bool>& cancelled) {
    QByteArray out;
    out.reserve(2 * kBytesPerWrite);
    QByteArray scratch;
    LocalTimeText times;
    if (format == LogFileFormat::Csv)
        appendBytes(out, kCsvHeader);
    for (qsizetype step = 0; step < entries.size(); step += kEntriesPerStep) {
        if (cancelled.load(std::memory_order_relaxed))
            return false;
        const qsizetype stepEnd = std::min(entries.size(), step + kEntriesPerStep);
        for (qsizetype i = step; i < stepEnd; ++i)
            appendEntry(out, times, entries, i, format, scratch);
        if (out.size() >= kBytesPerWrite && !writeAll(device, out))
            return false;
        done.store(stepEnd, std::memory_order_relaxed);
    }
    return writeAll(device, out);
}
