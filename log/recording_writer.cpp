#include "log/recording_writer.h"

#include "log/log_export.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace {

// Enough names for every connect of a second, however many resets.
constexpr int kMostNamesTried = 1000;
// What a file system may take beyond the bytes written: the rest of the block they end
// in, and records of its own.
constexpr qint64 kBlocksBeyond = 64 << 10;
// How near the free space to keep a disk may come before it is looked at for every write,
// rather than once a sync.
constexpr qint64 kLookCloserWithin = 16 << 20;

QString fellBehindReason() {
    return QStringLiteral("the disk did not keep up with the log");
}

QString lowSpaceReason(qint64 keepFree) {
    return QStringLiteral("less than %1 MB would be left free on its disk")
        .arg(double(keepFree) / 1e6, 0, 'f', 0);
}

} // namespace

RecordingWriter::RecordingWriter(Tell tell, Options options)
    : m_tell(std::move(tell))
    , m_options(std::move(options))
    , m_thread([this] { run(); }) {}

RecordingWriter::~RecordingWriter() {
    {
        const std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void RecordingWriter::start(const QString& folder, const QString& name) {
    hand({Item::Start, 0, {}, folder, name});
}

void RecordingWriter::append(qint64 receivedAt, QByteArrayView utf8) {
    hand({Item::Entry, receivedAt, utf8.toByteArray(), {}, {}});
}

void RecordingWriter::end() {
    hand({Item::End, 0, {}, {}, {}});
}

void RecordingWriter::hand(Item item) {
    const Clock::time_point now = m_options.now();
    qsizetype bytes = item.text.size();
    bool first;
    {
        const std::lock_guard lock(m_mutex);
        first = m_queue.empty();
        if (item.kind == Item::Entry && m_queuedBytes + bytes > kMostQueued) {
            // The recording is lost from here: the writer is told so at the place where
            // it is, once.
            if (!first && m_queue.back().kind == Item::FellBehind)
                return;
            item = {Item::FellBehind, 0, {}, {}, {}};
            bytes = 0;
        }
        if (first)
            m_queuedSince = now;
        m_queuedBytes += bytes;
        m_queue.push_back(std::move(item));
    }
    // Once a turn: the writer takes whatever comes until then along.
    if (first)
        m_wake.notify_one();
}

void RecordingWriter::run() {
    std::vector<Item> taken;
    for (;;) {
        bool ending;
        {
            std::unique_lock lock(m_mutex);
            waitForTurn(lock);
            taken.swap(m_queue);
            if (!taken.empty() && !m_unsyncedSince)
                m_unsyncedSince = m_queuedSince;
            m_queuedBytes = 0;
            ending = m_ending;
        }
        m_lastTurn = m_options.now();
        for (Item& item : taken)
            take(item);
        taken.clear();
        writeOut();
        if (const auto due = syncDue();
            (due && m_options.now() >= *due) || m_fileSize - m_syncedSize >= kMostUnsynced)
            syncNow();
        if (ending) {
            close();
            return;
        }
    }
}

void RecordingWriter::waitForTurn(std::unique_lock<std::mutex>& lock) {
    for (;;) {
        const Clock::time_point now = m_options.now();
        std::optional<Clock::time_point> next = syncDue();
        if (!m_queue.empty())
            next = std::min(next.value_or(Clock::time_point::max()), m_lastTurn + kWriteGap);
        if (m_ending || (next && now >= *next))
            return;
        if (next)
            m_wake.wait_for(lock, *next - now);
        else
            m_wake.wait(lock);
    }
}

std::optional<RecordingWriter::Clock::time_point> RecordingWriter::syncDue() const {
    if (!m_unsyncedSince)
        return std::nullopt;
    return *m_unsyncedSince + kSyncAfter;
}

void RecordingWriter::take(Item& item) {
    switch (item.kind) {
    case Item::Start:
        close();
        open(item.folder, item.name);
        break;
    case Item::Entry:
        if (m_file != RecordingFileCalls::kInvalidFile)
            appendLogLines(m_out, m_times, item.text, item.receivedAt);
        break;
    case Item::End:
        close();
        break;
    case Item::FellBehind:
        writeOut();
        if (m_file != RecordingFileCalls::kInvalidFile)
            fail(fellBehindReason());
        break;
    }
}

void RecordingWriter::open(const QString& folder, const QString& name) {
    m_folder = QDir::cleanPath(folder);
    m_path = m_folder + QLatin1Char('/') + name + QStringLiteral(".log");
    for (int n = 2; n <= kMostNamesTried && QFileInfo::exists(m_path); ++n)
        m_path = m_folder + QLatin1Char('/') + name + QStringLiteral("-%1.log").arg(n);

    // Each missing folder from the top, so that the one refused says why.
    QStringList missing;
    for (QString at = m_folder; !QFileInfo(at).isDir() && !missing.contains(at);
         at = QFileInfo(at).path())
        missing.prepend(at);
    QString reason;
    for (const QString& each : std::as_const(missing))
        if (!m_calls.makeFolder(each, reason))
            return tell(Report::Failed, reason);
    m_freeLooked = false;
    if (!leavesFree(0, reason))
        return tell(Report::Failed, reason);
    m_file = m_calls.create(m_path, reason);
    if (m_file == RecordingFileCalls::kInvalidFile)
        return tell(Report::Failed, reason);
    m_fileSize = 0;
    m_syncedSize = 0;
    tell(Report::Started);
}

void RecordingWriter::writeOut() {
    if (m_file == RecordingFileCalls::kInvalidFile || m_out.isEmpty()) {
        m_out.resize(0);
        return;
    }
    QString reason;
    if (!leavesFree(m_out.size(), reason))
        return fail(reason);
    qint64 at = 0;
    while (at < m_out.size()) {
        const qint64 written =
            m_calls.write(m_file, m_out.constData() + at, m_out.size() - at, reason);
        if (written <= 0) {
            // Back to the last whole line: the file ends as a recording stopped there,
            // not on a torn line. A disk that refuses even that has the write's reason
            // told; there is nothing more to do with it.
            const qsizetype whole = at > 0 ? m_out.lastIndexOf('\n', at - 1) + 1 : 0;
            QString ignored;
            if (whole < at)
                m_calls.truncate(m_file, m_fileSize + whole, ignored);
            return fail(written == 0 ? QStringLiteral("the disk took no more") : reason);
        }
        at += written;
    }
    m_fileSize += at;
    m_freeLeft -= at;
    // Kept for the next turn's entries: the room is the writer's to use again.
    m_out.resize(0);
}

bool RecordingWriter::leavesFree(qint64 bytes, QString& reason) {
    if (m_options.keepFree <= 0)
        return true;
    // Between looks, what the recording writes is counted off what the disk had free.
    const auto leftAfter = [&] {
        return m_freeLeft - bytes - kBlocksBeyond;
    };
    if (!m_freeLooked || leftAfter() < m_options.keepFree + kLookCloserWithin) {
        m_freeLeft = m_calls.freeBytes(m_folder, reason);
        if (m_freeLeft < 0)
            return false;
        m_freeLooked = true;
    }
    if (leftAfter() >= m_options.keepFree)
        return true;
    reason = lowSpaceReason(m_options.keepFree);
    return false;
}

void RecordingWriter::syncNow() {
    m_unsyncedSince.reset();
    if (m_file == RecordingFileCalls::kInvalidFile || m_fileSize == m_syncedSize)
        return;
    QString reason;
    // On Linux a file that is removed while open goes on taking writes: only its name
    // tells, and nothing on the disk would be kept.
    if (!m_calls.stillAt(m_file, m_path, reason) || !m_calls.sync(m_file, reason))
        return fail(reason);
    m_syncedSize = m_fileSize;
    m_freeLooked = false;
}

void RecordingWriter::close() {
    if (m_file == RecordingFileCalls::kInvalidFile)
        return;
    writeOut();
    syncNow();
    if (m_file == RecordingFileCalls::kInvalidFile)
        return;
    m_calls.close(std::exchange(m_file, RecordingFileCalls::kInvalidFile));
    tell(Report::Ended);
}

void RecordingWriter::fail(const QString& reason) {
    m_calls.close(std::exchange(m_file, RecordingFileCalls::kInvalidFile));
    m_out.resize(0);
    m_unsyncedSince.reset();
    tell(Report::Failed, reason, true);
}

void RecordingWriter::tell(Report::Kind kind, const QString& reason, bool hadStarted) {
    m_tell({kind, QDir::toNativeSeparators(m_path), reason, hadStarted});
}
