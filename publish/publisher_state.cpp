/*
 * Turns the publisher's phase and its two counts into lines for the user: the phase first, then
 * the backlog and the losses if they are worth telling. Off returns before the counts are looked
 * at.
 */
#include "publish/publisher_state.h"

#include <QLocale>

namespace {

// A few readings are always on their way while publishing.
constexpr qsizetype kMomentsReadings = 100;

// The English locale groups digits alike on every system: 1204 becomes "1,204".
QString readings(qint64 count, const QString& what) {
    return QStringLiteral("MQTT: %1 %2 %3")
        .arg(QLocale(QLocale::English).toString(count),
             count == 1 ? QStringLiteral("reading") : QStringLiteral("readings"), what);
}

} // namespace

QStringList publisherStateLines(const PublisherState& state, qsizetype waiting, qint64 dropped) {
    QStringList lines;
    switch (state.phase) {
    case PublisherState::Phase::Off:
        return lines;
    case PublisherState::Phase::WaitingForPort:
        lines << QStringLiteral("MQTT: waiting for the first connection to a scale");
        break;
    case PublisherState::Phase::Connecting:
        lines << QStringLiteral("MQTT: connecting to %1").arg(state.broker);
        break;
    case PublisherState::Phase::Publishing:
        lines << QStringLiteral("MQTT: publishing to %1").arg(state.broker);
        break;
    case PublisherState::Phase::Retrying: {
        // Rounds up, so 7200 ms left shows as 8 s and 0 appears only once the time has run out.
        const qint64 seconds = (state.retryAt.remainingTime() + 999) / 1000;
        lines << QStringLiteral("MQTT: reconnecting in %1 s (%2)")
                     .arg(std::max<qint64>(seconds, 0))
                     .arg(state.reason);
        break;
    }
    }
    // While publishing, 100 waiting readings go unmentioned and 101 are told; in the other phases
    // a single one is.
    if (waiting > (state.phase == PublisherState::Phase::Publishing ? kMomentsReadings : 0))
        lines << readings(waiting, QStringLiteral("waiting"));
    if (dropped > 0)
        lines << readings(dropped, QStringLiteral("not sent"));
    return lines;
}
