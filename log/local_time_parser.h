#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// Reads times as LocalTimeText writes them (2026-12-22T14:05:09.042): local times with no
// offset from UTC, so that a time may name no instant, or two, where the clock changes.
// Fast enough for millions of lines: the instants of a local minute are asked of the
// system once, and the seconds and milliseconds within it worked out by arithmetic.
class LocalTimeParser {
public:
    // "2026-12-22T14:05:09.042".
    static constexpr qsizetype kLength = 23;

    // The instants a local time names, in milliseconds since the epoch.
    struct Instants {
        // 1; 2 where the clock was set back over it (the hour repeated at the end of
        // summer time); 0 where the clock was set forward over it.
        int count = 0;
        qint64 earliest = 0;
        // How much later the second instant is.
        qint64 laterBy = 0;
    };

    // The instants of text, which holds a time of that form and nothing more; none when it
    // does not (a date or time that can't be, such as a 30 February or 24:00).
    std::optional<Instants> instantsOf(QByteArrayView text);

private:
    static constexpr qsizetype kMinuteLength = 17;

    std::optional<Instants> minuteInstants(QByteArrayView text) const;

    // "2026-12-22T14:05:", and the instants of its start.
    QByteArray m_minuteText;
    Instants m_minute;
};
