#pragma once

#include "log/event_log_entries.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <QStringEncoder>
#include <QStringView>

#include <limits>
#include <string>

// The log: every entry the terminal shows, oldest first, each with its receive time and
// who it is from. Entries are only ever appended at the end or all cleared at once, and
// each append and clear is told, so that the log's view, its menu, the plot and anything
// else that follows the log read it here, on the thread that owns it. A snapshot() may be
// read on any thread while the log goes on.
class EventLog : public QObject, public EventLogEntries {
    Q_OBJECT
public:
    // As many entries as a list can number.
    static constexpr qsizetype kMostEntries = std::numeric_limits<int>::max();

    // The most entries the log takes; beyond it, append() refuses.
    explicit EventLog(qsizetype capacity = kMostEntries, QObject* parent = nullptr);

    // Appends an entry received at the given time (milliseconds since the epoch) and tells
    // of it. A connect entry keeps the port it names. Returns false, storing nothing, when
    // no more can be taken.
    bool append(QStringView text, qint64 receivedAt, EntryKind kind = EntryKind::Received,
                const QString& port = {});
    // The same for text that is UTF-8 already, and valid UTF-8 without NUL: entries read
    // back from a file go in without being decoded and encoded again.
    bool appendUtf8(QByteArrayView text, qint64 receivedAt, EntryKind kind = EntryKind::Received,
                    const QString& port = {});
    void clear();
    // The entries there are now, kept as they are while the log goes on.
    EventLogEntries snapshot() const { return *this; }

    // The first entry, from the top, whose text begins with prefix, case ignored;
    // -1 when none does.
    qsizetype findFirstStartingWith(QStringView prefix) const;

signals:
    void appended(qsizetype index);
    void cleared();

private:
    bool store(QByteArrayView utf8, qint64 receivedAt, EntryKind kind, const QString& port);
    bool makeRoomFor(qsizetype size);
    void storeTime(qint64 receivedAt);
    bool startsWithFolded(qsizetype index, const std::u32string& folded) const;

    qsizetype m_capacity;
    // Each entry on its own: a broken surrogate pair must not reach into the next one.
    QStringEncoder m_toUtf8{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};
    QByteArray m_scratch;
};
