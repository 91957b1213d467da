#include "app/recording_open_command.h"

#include "app/window_beside.h"

#include "link/serial_link.h"
#include "log/event_log.h"
#include "log/recording_reader.h"
#include "log/recordings_folder.h"
#include "plot/plot_menu.h"
#include "plot/plot_window.h"
#include "plot/recording_readings.h"
#include "window/log_menu.h"
#include "window/log_save_progress.h"
#include "window/main_window.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>

#include <functional>
#include <stdexcept>

namespace {

const QString kCommand = QStringLiteral("Open Recording…");

// What the command keeps: how it asks for files, for the log's menu and every plot's.
class RecordingOpenCommand : public QObject {
    Q_OBJECT
public:
    RecordingOpenCommand(TForm1& window, OpenFilesChooser chooseFiles)
        : QObject(&window)
        , m_window(window)
        , m_chooseFiles(std::move(chooseFiles)) {}

    // Asks for files over from, and opens them.
    void run(QWidget* from) const {
        // Made when first needed, so that the dialog starts where recordings go.
        const QString folder = recordingsFolder();
        QDir().mkpath(folder);
        const QStringList paths = m_chooseFiles(
            from, QStringLiteral("Open Recording"), folder,
            QStringLiteral("Recordings and saved logs (*.log *.txt *.csv);;All files (*)"));
        if (!paths.isEmpty())
            openRecordings(m_window, from, paths);
    }

private:
    TForm1& m_window;
    OpenFilesChooser m_chooseFiles;
};

// The first file's name, and how many more there are.
QString namesOf(const QStringList& paths) {
    const QString first = QFileInfo(paths.front()).fileName();
    return paths.size() == 1 ? first
                             : QStringLiteral("%1 and %2 more").arg(first).arg(paths.size() - 1);
}

using RecordingsWork =
    std::function<RecordingsRead(std::atomic<qsizetype>& done, const std::atomic<bool>& cancelled)>;

// Reads the recordings at paths, kib kibibytes of them, through read on a worker thread,
// its progress over `over`; whether it ran to its end. A file that can't be read throws,
// for the error report.
bool readWithProgress(QWidget* over, const QStringList& paths, qsizetype kib,
                      const RecordingsWork& read) {
    RecordingsRead outcome;
    const bool finished =
        runWithProgress(over, QStringLiteral("Reading %1…").arg(namesOf(paths)), kib,
                        [&](std::atomic<qsizetype>& done, const std::atomic<bool>& cancelled) {
                            outcome = read(done, cancelled);
                            return outcome.outcome == RecordingsRead::Read;
                        });
    if (outcome.outcome == RecordingsRead::Failed)
        throw std::runtime_error(outcome.failure.toStdString());
    return finished;
}

// A span's entries read back from the recordings that were read, each as far as it was
// then: a file still being recorded has grown since.
SpanReader spanReadBack(const RecordingsRead& read) {
    return [files = read.files, sizes = read.sizes](QWidget* over, qint64 from,
                                                    qint64 to) -> std::optional<SpanEntries> {
        RecordingsPart part;
        part.sizes = sizes;
        part.from = from;
        part.to = to;
        qsizetype kib = 0;
        for (const qint64 size : sizes)
            kib += qsizetype(size / 1024);
        SpanEntries span;
        const auto readBack = [&](std::atomic<qsizetype>& done,
                                  const std::atomic<bool>& cancelled) {
            EventLog log;
            const RecordingsRead again =
                readRecordings(files, log, kConnectMessage, done, cancelled, part);
            span.entries = log.snapshot();
            return again;
        };
        if (!readWithProgress(over, files, kib, readBack))
            return std::nullopt;
        span.end = span.entries.size();
        return span;
    };
}

} // namespace

void addRecordingOpenCommand(TForm1& window, OpenFilesChooser chooseFiles) {
    const auto* command = new RecordingOpenCommand(window, std::move(chooseFiles));
    window.logMenu().menu()->addSeparator();
    window.logMenu().addCommand(kCommand, [command, &window] { command->run(&window); });
}

void addRecordingOpenCommand(TForm1& window, PlotWindow& plot) {
    const auto* command =
        window.findChild<RecordingOpenCommand*>(QString(), Qt::FindDirectChildrenOnly);
    if (!command)
        return;
    plot.menu()->menu()->addSeparator();
    plot.menu()->addCommand(kCommand, [command, &plot] { command->run(&plot); });
}

PlotWindow* openRecordings(TForm1& window, QWidget* from, const QStringList& paths) {
    RecordingReadings recording;
    const auto readAll = [&](std::atomic<qsizetype>& done, const std::atomic<bool>& cancelled) {
        recording = readRecordingReadings(paths, kConnectMessage, done, cancelled);
        return recording.read;
    };
    if (!readWithProgress(from, paths, recordingsKiB(paths), readAll))
        return nullptr;

    const RecordingsRead& read = recording.read;
    auto* plot = new PlotWindow(recording.readings, spanReadBack(read),
                                window.logMenu().chooseFile(), &window);
    // Not the terminal's live plot, which "Plot Weight…" looks for by its name.
    plot->setObjectName(QStringLiteral("recordingPlotWindow"));
    plot->setWindowTitle(namesOf(read.files));
    plot->setNote(unreadSummary(read), unreadDetails(read));
    plot->spanButton(PlotWindow::kAllSpan)->click();
    addRecordingOpenCommand(window, *plot);
    // Beside the terminal, as the live plot is.
    placeBeside(*plot, window);
    bringForward(*plot);
    return plot;
}

#include "recording_open_command.moc"
