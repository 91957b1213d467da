#pragma once

#include "log/recording_reader.h"
#include "plot/plot_readings.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

// Recordings read for the plot: their readings, and what reading the files came to.
struct RecordingReadings {
    RecordingsRead read;
    // Once read, every one of the files' readings; none unless the read ran to its end.
    std::shared_ptr<PlotReadings> readings;
};

// Reads the recordings at paths as readRecordings reads them, into the plot's readings,
// keeping none of their text: the lines go through a log that holds a batch of them at a
// time, which the readings take in and let go, for the files still hold it. A span of
// them is read again from the files when it is wanted (RecordingsRead::sizes). done
// counts the kibibytes read; the read stops soon after cancelled is set.
RecordingReadings readRecordingReadings(const QStringList& paths, const QString& connectMessage,
                                        std::atomic<qsizetype>& done,
                                        const std::atomic<bool>& cancelled);
