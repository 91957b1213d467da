#include "log/recording_reader.h"

#include "log/event_log.h"
#include "log/log_export.h"
#include "log/runs_in_order.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <limits>
#include <mutex>
#include <optional>

namespace {

// A megabyte is some 25,000 lines: handing it over costs nothing beside parsing it, and
// the chunks read ahead take little memory.
constexpr qsizetype kChunkBytes = 1 << 20;
// Enough of a file to find its first line, or its header row and first row.
constexpr qsizetype kPeekBytes = 1 << 16;
// Far longer than any line the terminal writes; a file with no line ends (binary junk)
// would otherwise be held whole.
constexpr qsizetype kLongestLine = 16 << 20;
const QByteArray kByteOrderMark("\xEF\xBB\xBF");

struct Recording {
    QString path;
    QString name;
    RecordingFormat format = RecordingFormat::Log;
    std::optional<qint64> firstTime;
    // How many of its bytes to read; all there are when negative.
    qint64 sizeLimit = -1;
};

// A chunk of a file, read and its whole lines parsed on a worker.
struct Chunk {
    QByteArray bytes;
    bool complete = true;
    // Where its first and last LF are; -1 when it holds none.
    qsizetype firstEnd = -1;
    qsizetype lastEnd = -1;
    // The lines between the two, their text where it lies in bytes.
    std::vector<RecordingLine> lines;
};

QByteArrayView withoutCr(QByteArrayView line) {
    return line.endsWith('\r') ? line.chopped(1) : line;
}

// The port a recording's name ends in, or else the name.
QString portOfName(const QString& name) {
    static const QRegularExpression recording(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d-\\d\\d-\\d\\d_(.+)\\.[^.]*$"));
    const QRegularExpressionMatch match = recording.match(name);
    return match.hasMatch() ? match.captured(1) : name;
}

// Where the file at path starts, within its first sizeLimit bytes (all when negative): its
// form, and the time of its first line.
std::optional<Recording> peek(const QString& path, qint64 sizeLimit, QByteArrayView connectMessage,
                              QString& failure) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        failure = QStringLiteral("Could not open %1: %2")
                      .arg(QDir::toNativeSeparators(path), file.errorString());
        return std::nullopt;
    }
    Recording recording;
    recording.path = path;
    recording.name = QFileInfo(path).fileName();
    recording.sizeLimit = sizeLimit;
    QByteArray head = file.read(sizeLimit < 0 ? kPeekBytes : std::min(kPeekBytes, sizeLimit));
    if (head.startsWith(kByteOrderMark))
        head.remove(0, kByteOrderMark.size());
    qsizetype end = head.indexOf('\n');
    if (end >= 0 && withoutCr(head.first(end)) == QByteArrayView(kCsvHeaderRow)) {
        recording.format = RecordingFormat::Csv;
        head.remove(0, end + 1);
        end = head.indexOf('\n');
    }
    LocalTimeParser times;
    if (end >= 0) {
        const RecordingLine first =
            readRecordingLine(head.data(), end, recording.format, connectMessage, times);
        if (!first.unread)
            recording.firstTime = first.instants.earliest;
    }
    return recording;
}

// Reads the lines of the chunk from its first LF to its last, on a worker.
void parseLines(Chunk& chunk, RecordingFormat format, QByteArrayView connectMessage) {
    chunk.firstEnd = chunk.bytes.indexOf('\n');
    if (chunk.firstEnd < 0)
        return;
    chunk.lastEnd = chunk.bytes.lastIndexOf('\n');
    LocalTimeParser times;
    char* const data = chunk.bytes.data();
    for (qsizetype start = chunk.firstEnd + 1; start <= chunk.lastEnd;) {
        const qsizetype end = chunk.bytes.indexOf('\n', start);
        RecordingLine line =
            readRecordingLine(data + start, end - start, format, connectMessage, times);
        line.textStart += qint32(start);
        chunk.lines.push_back(line);
        start = end + 1;
    }
}

// Fills the log from the files' chunks in order, on the thread that owns the log.
class LogFiller {
public:
    LogFiller(EventLog& log, const QString& connectMessage, const RecordingsPart& part,
              RecordingsRead& read, const std::atomic<bool>& cancelled)
        : m_log(log)
        , m_connectMessage(connectMessage)
        , m_connectBytes(connectMessage.toUtf8())
        , m_part(part)
        , m_read(read)
        , m_cancelled(cancelled) {}

    // Reads the recording into the log; false when it was stopped.
    bool fill(const Recording& recording, qsizetype doneBefore, std::atomic<qsizetype>& done);

private:
    void takeChunk(Chunk& chunk);
    // The line that ends in this chunk and began in it, or in a chunk before.
    void finishLine(Chunk& chunk);
    // Keeps part of a line that goes on in the next chunk, unless the line grows too long.
    void carry(QByteArrayView part);
    void endFile();
    void take(const RecordingLine& line, const char* data);
    void append(QByteArrayView text, qint64 time, EntryKind kind, const QString& port);
    void leaveOut(UnreadReason reason);

    EventLog& m_log;
    const QString m_connectMessage;
    const QByteArray m_connectBytes;
    const RecordingsPart& m_part;
    RecordingsRead& m_read;
    const std::atomic<bool>& m_cancelled;
    // Set when the user cancels or the log takes no more: the workers stop too.
    std::atomic<bool> m_stopped{false};
    qint64 m_lastTime = std::numeric_limits<qint64>::min();

    const Recording* m_recording = nullptr;
    qint64 m_lineNumber = 0;
    bool m_started = false;
    bool m_ended = false;
    // The start of a line that goes on in the next chunk.
    QByteArray m_carry;
    bool m_tooLong = false;
};

bool LogFiller::fill(const Recording& recording, qsizetype doneBefore,
                     std::atomic<qsizetype>& done) {
    QFile file(recording.path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        m_read.outcome = RecordingsRead::Failed;
        m_read.failure = QStringLiteral("Could not open %1: %2")
                             .arg(QDir::toNativeSeparators(recording.path), file.errorString());
        return false;
    }
    m_recording = &recording;
    m_lineNumber = 0;
    m_started = false;
    m_ended = false;
    // What there is now: a file still being recorded grows meanwhile.
    qint64 size = file.size();
    if (recording.sizeLimit >= 0) {
        if (size < recording.sizeLimit) {
            m_read.outcome = RecordingsRead::Failed;
            m_read.failure =
                QStringLiteral("Could not read all of %1: it is shorter than when it was opened")
                    .arg(QDir::toNativeSeparators(recording.path));
            return false;
        }
        size = recording.sizeLimit;
    }
    m_read.files.append(recording.path);
    m_read.sizes.push_back(size);
    std::mutex reading;
    const auto read = [&](qsizetype run) {
        Chunk chunk;
        const qint64 at = qint64(run) * kChunkBytes;
        const qint64 wanted = std::min<qint64>(kChunkBytes, size - at);
        {
            const std::lock_guard lock(reading);
            if (file.seek(at))
                chunk.bytes = file.read(wanted);
        }
        chunk.complete = chunk.bytes.size() == wanted;
        parseLines(chunk, recording.format, m_connectBytes);
        return chunk;
    };
    const qsizetype runs = qsizetype((size + kChunkBytes - 1) / kChunkBytes);
    qsizetype taken = 0;
    const auto take = [&](Chunk& chunk) {
        if (m_cancelled.load(std::memory_order_relaxed))
            m_stopped = true;
        if (!m_stopped && !m_ended)
            takeChunk(chunk);
        if (m_part.taken)
            m_part.taken(m_log);
        ++taken;
        done.store(doneBefore +
                       qsizetype(std::min<qint64>(size, qint64(taken) * kChunkBytes) / 1024),
                   std::memory_order_relaxed);
    };
    if (!runInOrder<Chunk>(runs, read, take, m_stopped) || m_stopped)
        return false;
    endFile();
    return true;
}

void LogFiller::takeChunk(Chunk& chunk) {
    if (chunk.firstEnd < 0) {
        // The middle of a line: kept until it ends.
        carry(chunk.bytes);
    } else {
        finishLine(chunk);
        for (const RecordingLine& line : chunk.lines) {
            ++m_lineNumber;
            take(line, chunk.bytes.constData());
        }
        m_carry = chunk.bytes.sliced(chunk.lastEnd + 1);
    }
    // A file that grew shorter, or could not be read to its end, ends here.
    m_ended = !chunk.complete;
}

void LogFiller::carry(QByteArrayView part) {
    if (!m_tooLong && m_carry.size() + part.size() > kLongestLine) {
        m_tooLong = true;
        m_carry.clear();
    }
    if (!m_tooLong)
        m_carry.append(part);
}

void LogFiller::finishLine(Chunk& chunk) {
    ++m_lineNumber;
    // Joined to its start, or read where it lies.
    char* data = chunk.bytes.data();
    qsizetype size = chunk.firstEnd;
    if (!m_carry.isEmpty() || m_tooLong) {
        carry(chunk.bytes.first(chunk.firstEnd));
        data = m_carry.data();
        size = m_carry.size();
    }
    if (m_tooLong) {
        m_tooLong = false;
        m_carry.clear();
        leaveOut(UnreadReason::TooLong);
        return;
    }
    if (m_lineNumber == 1) {
        if (QByteArrayView(data, size).startsWith(kByteOrderMark)) {
            data += kByteOrderMark.size();
            size -= kByteOrderMark.size();
        }
        // The header row, which the file's form was told by.
        if (m_recording->format == RecordingFormat::Csv)
            return;
    }
    LocalTimeParser times;
    const RecordingLine line =
        readRecordingLine(data, size, m_recording->format, m_connectBytes, times);
    take(line, data);
}

void LogFiller::endFile() {
    if (m_tooLong || !m_carry.isEmpty()) {
        ++m_lineNumber;
        leaveOut(UnreadReason::NoLineEnd);
    }
    m_tooLong = false;
    m_carry.clear();
}

void LogFiller::take(const RecordingLine& line, const char* data) {
    if (line.unread) {
        leaveOut(*line.unread);
        return;
    }
    qint64 time = line.instants.earliest;
    if (line.instants.count == 2 && time < m_lastTime)
        time += line.instants.laterBy;
    if (time < m_lastTime) {
        leaveOut(UnreadReason::OutOfOrder);
        return;
    }
    const QByteArrayView text(data + line.textStart, line.textSize);
    if (!m_started && line.kind != EntryKind::Connect) {
        const QString port = portOfName(m_recording->name);
        append((m_connectMessage + port).toUtf8(), time, EntryKind::Connect, port);
    }
    m_started = true;
    const QString port = line.kind == EntryKind::Connect
                             ? QString::fromUtf8(text.sliced(m_connectBytes.size()))
                             : QString();
    append(text, time, line.kind, port);
    m_lastTime = time;
}

void LogFiller::append(QByteArrayView text, qint64 time, EntryKind kind, const QString& port) {
    if (time < m_part.from || time > m_part.to)
        return;
    if (m_stopped || m_log.appendUtf8(text, time, kind, port))
        return;
    m_stopped = true;
    m_read.outcome = RecordingsRead::Failed;
    m_read.failure = QStringLiteral("Could not read all of %1: the log can take no more")
                         .arg(QDir::toNativeSeparators(m_recording->path));
}

void LogFiller::leaveOut(UnreadReason reason) {
    if (qsizetype(m_read.unread.size()) < RecordingsRead::kMostNamed)
        m_read.unread.push_back({m_recording->name, m_lineNumber, reason});
    ++m_read.unreadCount;
}

QString reasonText(UnreadReason reason) {
    switch (reason) {
    case UnreadReason::NoLineEnd:
        return QStringLiteral("no line end: the file ends there, cut short or still being "
                              "written");
    case UnreadReason::NotALine:
        return QStringLiteral("not a line of a log or a row of readings");
    case UnreadReason::NotText:
        return QStringLiteral("not text");
    case UnreadReason::NoSuchTime:
        return QStringLiteral("a local time the clock skipped");
    case UnreadReason::OutOfOrder:
        return QStringLiteral("a time before the line before");
    case UnreadReason::TooLong:
        return QStringLiteral("longer than any line of a log");
    }
    return {};
}

} // namespace

RecordingsRead readRecordings(const QStringList& paths, EventLog& log,
                              const QString& connectMessage, std::atomic<qsizetype>& done,
                              const std::atomic<bool>& cancelled, const RecordingsPart& part) {
    RecordingsRead read;
    std::vector<Recording> recordings;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const qint64 sizeLimit = i < qsizetype(part.sizes.size()) ? part.sizes[std::size_t(i)] : -1;
        std::optional<Recording> recording =
            peek(paths[i], sizeLimit, connectMessage.toUtf8(), read.failure);
        if (!recording) {
            read.outcome = RecordingsRead::Failed;
            return read;
        }
        recordings.push_back(std::move(*recording));
    }
    std::stable_sort(
        recordings.begin(), recordings.end(), [](const Recording& a, const Recording& b) {
            return a.firstTime.has_value() && (!b.firstTime || *a.firstTime < *b.firstTime);
        });

    LogFiller filler(log, connectMessage, part, read, cancelled);
    qsizetype doneBefore = 0;
    for (const Recording& recording : recordings) {
        if (!filler.fill(recording, doneBefore, done)) {
            if (read.outcome != RecordingsRead::Failed)
                read.outcome = RecordingsRead::Cancelled;
            return read;
        }
        doneBefore += qsizetype(read.sizes.back() / 1024);
    }
    return read;
}

qsizetype recordingsKiB(const QStringList& paths) {
    qsizetype kib = 0;
    for (const QString& path : paths)
        kib += qsizetype(QFileInfo(path).size() / 1024);
    return kib;
}

QString unreadSummary(const RecordingsRead& read) {
    if (read.unreadCount == 0)
        return {};
    return read.unreadCount == 1 ? QStringLiteral("1 line not understood")
                                 : QStringLiteral("%1 lines not understood").arg(read.unreadCount);
}

QString unreadDetails(const RecordingsRead& read) {
    QStringList lines;
    for (const UnreadLine& unread : read.unread)
        lines.append(QStringLiteral("%1, line %2: %3")
                         .arg(unread.file)
                         .arg(unread.line)
                         .arg(reasonText(unread.reason)));
    if (read.unreadCount > qint64(read.unread.size()))
        lines.append(
            QStringLiteral("and %1 more").arg(read.unreadCount - qint64(read.unread.size())));
    return lines.join(u'\n');
}
