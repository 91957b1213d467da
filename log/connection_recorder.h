#pragma once

#include "log/recording_writer.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class EventLog;

// Records every connection to a file of its own, as it runs: from the log's connect entry
// to the close of the line, each entry as "Save Log As…" writes it, in a file named after
// the connect's time and port (recordingName) in the given folder. It follows the log and
// the line as the window does; clearing the log leaves the recording as it is.
//
// The writing is a RecordingWriter's, on a thread of its own: handing an entry over costs
// the window a copy of its text. What became of each recording is told by signals, in the
// order it happened, on the thread that owns the recorder.
class ConnectionRecorder : public QObject {
    Q_OBJECT
public:
    // Follows log, recording into folder; on at first.
    ConnectionRecorder(const EventLog* log, const QString& folder,
                       RecordingWriter::Options options = {}, QObject* parent = nullptr);
    // Ends the recording that runs, written, synced and closed, before it returns.
    ~ConnectionRecorder() override;

    bool isEnabled() const { return m_enabled; }
    // Off ends the recording that runs at once; on starts one at the next connect.
    void setEnabled(bool enabled);
    // What ScaleLink's stopped tells: a close (why is empty) ends the recording; a line
    // that hung up or failed stays recorded until it is closed, as it stays connected.
    void lineStopped(const QString& why);

signals:
    // The recording's file is made, and the connection goes into it.
    void started(const QString& path);
    // The recording is on the disk whole, and closed.
    void ended(const QString& path);
    // The recording could not be made (hadStarted false) or stopped on a failure, for the
    // reason given; nothing more goes into it.
    void failed(const QString& path, const QString& reason, bool hadStarted);

private:
    void takeEntry(qsizetype index);
    void endRecording();
    void tell(const RecordingWriter::Report& report);

    const EventLog* m_log;
    QString m_folder;
    bool m_enabled = true;
    // Between a start handed to the writer and its end.
    bool m_recording = false;
    QByteArray m_scratch;
    std::unique_ptr<RecordingWriter> m_writer;
};
