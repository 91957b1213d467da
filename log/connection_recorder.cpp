/*
 * Turns log entries and line stops into calls on a RecordingWriter, and the writer's reports into
 * signals. Entries come in through takeEntry(), where a connect entry starts a recording and the
 * entries after it follow; a close of the line or a switch to off ends it. m_recording gates both
 * paths, so the writer gets entries and an end only after a start.
 */
#include "log/connection_recorder.h"

#include "log/event_log.h"
#include "log/recording_name.h"

ConnectionRecorder::ConnectionRecorder(const EventLog* log, const QString& folder,
                                       RecordingWriter::Options options, QObject* parent)
    : QObject(parent)
    , m_log(log)
    , m_folder(folder)
    , m_writer(std::make_unique<RecordingWriter>(
          [this](const RecordingWriter::Report& report) {
              // Queued, so tell() runs later from the event loop of this object's thread,
              // whichever thread the writer reports on; the report is captured by copy to last
              // until then.
              QMetaObject::invokeMethod(
                  this, [this, report] { tell(report); }, Qt::QueuedConnection);
          },
          std::move(options))) {
    connect(log, &EventLog::appended, this, &ConnectionRecorder::takeEntry);
}

ConnectionRecorder::~ConnectionRecorder() {
    // What the writer tells from here on finds no one: the events it posts go with this
    // object.
    m_writer.reset();
}

void ConnectionRecorder::setEnabled(bool enabled) {
    m_enabled = enabled;
    if (!enabled)
        endRecording();
}

void ConnectionRecorder::lineStopped(const QString& why) {
    if (why.isEmpty())
        endRecording();
}

void ConnectionRecorder::takeEntry(qsizetype index) {
    // A connect begins a line of its own: a recording of its own.
    if (m_log->kind(index) == EntryKind::Connect && m_enabled) {
        m_writer->start(m_folder,
                        recordingName(m_log->receivedAt(index), m_log->connectPort(index)));
        m_recording = true;
    }
    // Checked after the start above, so the connect entry itself is the first one recorded.
    if (m_recording)
        m_writer->append(m_log->receivedAt(index), m_log->utf8(index, m_scratch));
}

void ConnectionRecorder::endRecording() {
    // Switching off and closing the line may both come here for one recording; only the first ends
    // it.
    if (!m_recording)
        return;
    m_writer->end();
    m_recording = false;
}

void ConnectionRecorder::tell(const RecordingWriter::Report& report) {
    switch (report.kind) {
    case RecordingWriter::Report::Started:
        emit started(report.path);
        break;
    case RecordingWriter::Report::Ended:
        emit ended(report.path);
        break;
    case RecordingWriter::Report::Failed:
        emit failed(report.path, report.reason, report.hadStarted);
        break;
    }
}
