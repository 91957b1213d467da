#include "plot/recording_readings.h"

#include "log/event_log.h"

namespace {

// Entries taken in at a time: enough that the plot's parse of them keeps its threads
// busy, few enough that the log holds a few megabytes.
constexpr qsizetype kBatchEntries = 1 << 18;

} // namespace

RecordingReadings readRecordingReadings(const QStringList& paths, const QString& connectMessage,
                                        std::atomic<qsizetype>& done,
                                        const std::atomic<bool>& cancelled) {
    auto readings = std::make_shared<PlotReadings>();
    std::atomic<qsizetype> parsed{0};
    // Stops, as the reader does, once cancelled is set.
    const auto takeIn = [&](EventLog& log) {
        const bool taken = readings->addEntries(log, log.size(), cancelled, parsed);
        readings->letEntriesGo();
        log.clear();
        return taken;
    };
    EventLog batch;
    RecordingsPart part;
    part.taken = [&](EventLog& log) {
        if (log.size() >= kBatchEntries)
            takeIn(log);
    };
    RecordingReadings read{readRecordings(paths, batch, connectMessage, done, cancelled, part),
                           nullptr};
    if (read.read.outcome != RecordingsRead::Read)
        return read;
    if (takeIn(batch))
        read.readings = std::move(readings);
    else
        read.read.outcome = RecordingsRead::Cancelled;
    return read;
}
