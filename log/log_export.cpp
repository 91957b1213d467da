#include "log/log_export.h"

#include "log/byte_append.h"

#include <QIODevice>
#include <QString>
#include <QStringDecoder>

#include <algorithm>

namespace {

const QByteArray kCsvHeader = QByteArray(kCsvHeaderRow) + "\r\n";

// Enough entries between looks at the cancel flag, and enough bytes between writes, that
// neither costs anything against the formatting.
constexpr qsizetype kEntriesPerStep = 4096;
constexpr qsizetype kBytesPerWrite = 1 << 20;

void appendEntry(QByteArray& out, LocalTimeText& times, const EventLogEntries& entries,
                 qsizetype index, LogFileFormat format, const LogSpan& span, QByteArray& scratch) {
    const QByteArrayView text = entries.utf8(index, scratch);
    const qint64 receivedAt = entries.receivedAt(index);
    if (format == LogFileFormat::Text) {
        appendLogLines(out, times, text, receivedAt);
        return;
    }
    // Readings are what the device sent: the terminal's own words, a port name that holds
    // the marker among them, are none.
    if (entries.kind(index) != EntryKind::Received)
        return;
    forEachReadingLine(text, [&](QByteArrayView line) {
        const Reading reading = readingIn(line);
        if (span.keep && !span.keep(reading))
            return;
        times.append(receivedAt, out);
        out.append(',');
        reading.appendWeight(out);
        out.append(',');
        appendCsvText(out, reading.unit);
        out.append(',');
        appendCsvText(out, line);
        appendBytes(out, "\r\n");
    });
}

// Writes all of out, then empties it but keeps its room for the next bytes. A short write
// is followed by another, so that a device that takes no more (a full disk) says why.
bool writeAll(QIODevice& device, QByteArray& out) {
    qsizetype at = 0;
    qint64 written = 0;
    // A result of 0 or -1 ends the loop with at short of the size, which is how a failure is told.
    // An empty buffer skips the loop and counts as success.
    while (at < out.size() && (written = device.write(out.constData() + at, out.size() - at)) > 0)
        at += qsizetype(written);
    const bool all = at == out.size();
    // Emptied after a failure too, so the unwritten rest is lost; writeLog gives up at that point.
    out.resize(0);
    return all;
}

} // namespace

void appendLogLines(QByteArray& out, LocalTimeText& times, QByteArrayView text, qint64 receivedAt) {
    forEachLine(withoutLineEnd(text), [&](QByteArrayView line) {
        times.append(receivedAt, out);
        out.append('\t');
        appendBytes(out, line);
        out.append('\n');
    });
}

void appendCsvField(QByteArray& out, QByteArrayView field) {
    const bool quoted =
        field.contains(',') || field.contains('"') || field.contains('\r') || field.contains('\n');
    if (!quoted) {
        appendBytes(out, field);
        return;
    }
    // The field 5,2 "kg" becomes "5,2 ""kg""" in the file.
    out.append('"');
    for (char c : field) {
        if (c == '"')
            out.append('"');
        out.append(c);
    }
    out.append('"');
}

void appendCsvText(QByteArray& out, QByteArrayView text) {
    if (!text.isEmpty() && QByteArrayView("=+-@\t\r").contains(text[0])) {
        // The apostrophe goes on before the quoting, so that it ends up inside the quotes: -5,2
        // becomes "'-5,2".
        appendCsvField(out, "'" + text.toByteArray());
        return;
    }
    appendCsvField(out, text);
}

QString clipboardText(const EventLogEntries& entries, qsizetype first, qsizetype count) {
    std::atomic<qsizetype> done{0};
    const std::atomic<bool> cancelled{false};
    // The other overload gives nothing only when cancelled is set, and this flag is constant
    // false, so there is always a text to take.
    return *clipboardText(entries, first, count, done, cancelled);
}

std::optional<QString> clipboardText(const EventLogEntries& entries, qsizetype first,
                                     qsizetype count, std::atomic<qsizetype>& done,
                                     const std::atomic<bool>& cancelled) {
    // Decoded a step at a time straight into the text, whose UTF-16 is never longer than
    // the UTF-8 it comes from and a line break an entry, so that the text is made once.
    QString text(entries.utf8Size(first, count) + count, Qt::Uninitialized);
    QChar* end = text.data();
    // One decoder serves all steps; a step is made of whole entries, so no character is split
    // between two of them.
    QStringDecoder decode(QStringDecoder::Utf8);
    QByteArray step;
    QByteArray scratch;
    for (qsizetype stepStart = first; stepStart < first + count; stepStart += kEntriesPerStep) {
        if (cancelled.load(std::memory_order_relaxed))
            return std::nullopt;
        const qsizetype stepEnd = std::min(first + count, stepStart + kEntriesPerStep);
        step.resize(0);
        for (qsizetype i = stepStart; i < stepEnd; ++i) {
            // Compared with first, not stepStart, so that a break also joins one step to the next.
            // Entries a, b and c give a, break, b, break, c, with no break at the end.
            if (i > first)
                step.append('\n');
            appendBytes(step, withoutLineEnd(entries.utf8(i, scratch)));
        }
        end = decode.appendToBuffer(end, step);
        done.store(stepEnd - first, std::memory_order_relaxed);
    }
    // Those three entries reserve 3 + 3 = 6 characters and use 5; the unset rest is cut off.
    text.truncate(end - text.constData());
    return text;
}

bool writeLog(QIODevice& device, const EventLogEntries& entries, LogFileFormat format,
              std::atomic<qsizetype>& done, const std::atomic<bool>& cancelled,
              const LogSpan& span) {
    QByteArray out;
    // The size is checked only after a whole step, so the buffer can pass kBytesPerWrite; the
    // second half is room for that.
    out.reserve(2 * kBytesPerWrite);
    QByteArray scratch;
    LocalTimeText times;
    if (format == LogFileFormat::Csv)
        appendBytes(out, kCsvHeader);
    // A span that starts at or past this end writes no entries, only the header in CSV, and still
    // succeeds.
    const qsizetype end = std::min(entries.size(), span.end);
    for (qsizetype step = span.first; step < end; step += kEntriesPerStep) {
        if (cancelled.load(std::memory_order_relaxed))
            return false;
        const qsizetype stepEnd = std::min(end, step + kEntriesPerStep);
        for (qsizetype i = step; i < stepEnd; ++i)
            appendEntry(out, times, entries, i, format, span, scratch);
        // On this return, as on a cancel, what earlier steps wrote has already gone to the device.
        if (out.size() >= kBytesPerWrite && !writeAll(device, out))
            return false;
        // Counts entries formatted, some of which may still wait in out; the full count can show
        // before the last write, whose result decides the outcome.
        done.store(stepEnd - span.first, std::memory_order_relaxed);
    }
    return writeAll(device, out);
}
