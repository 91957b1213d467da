#include "app/recording_open_command.h"

#include "app/window_beside.h"

#include "link/serial_link.h"
#include "log/event_log.h"
#include "log/recording_reader.h"
#include "log/recordings_folder.h"
#include "plot/plot_menu.h"
#include "plot/plot_window.h"
#include "window/log_menu.h"
#include "window/log_save_progress.h"
#include "window/main_window.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <memory>
#include <stdexcept>

namespace {

const QString kCommand = QStringLiteral("Open Recording…");
// The span button that shows the whole history.
constexpr int kAllSpan = 4;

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
    // Filled on a worker, then handed to this thread, which the plot reads it on.
    QThread* const windowThread = QThread::currentThread();
    std::unique_ptr<EventLog> log;
    RecordingsRead read;
    const bool finished = runWithProgress(
        from, QStringLiteral("Reading %1…").arg(namesOf(paths)), recordingsKiB(paths),
        [&](std::atomic<qsizetype>& done, const std::atomic<bool>& cancelled) {
            auto filled = std::make_unique<EventLog>();
            read = readRecordings(paths, *filled, kConnectMessage, done, cancelled);
            filled->moveToThread(windowThread);
            log = std::move(filled);
            return read.outcome == RecordingsRead::Read;
        });
    if (read.outcome == RecordingsRead::Failed)
        throw std::runtime_error(read.failure.toStdString());
    if (!finished)
        return nullptr;

    auto* plot = new PlotWindow(log.get(), window.logMenu().chooseFile(), &window);
    log.release()->setParent(plot);
    // Not the terminal's live plot, which "Plot Weight…" looks for by its name.
    plot->setObjectName(QStringLiteral("recordingPlotWindow"));
    plot->setWindowTitle(namesOf(read.files));
    plot->setNote(unreadSummary(read), unreadDetails(read));
    plot->spanButton(kAllSpan)->click();
    addRecordingOpenCommand(window, *plot);
    // Beside the terminal, as the live plot is.
    placeBeside(*plot, window);
    plot->show();
    plot->raise();
    plot->activateWindow();
    return plot;
}

#include "recording_open_command.moc"
