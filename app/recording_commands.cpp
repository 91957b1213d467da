/*
 * Connects a recorder of the window's event log to the log menu and to the user's settings. The
 * check mark drives the recorder and is stored at each change, while the recorder's started, ended
 * and failed signals drive one status line in the menu. The recorder works from the log and learns
 * from the link's stopped signal that the line has ended.
 */
#include "app/recording_commands.h"

#include "log/connection_recorder.h"
#include "window/error_report.h"
#include "window/log_menu.h"
#include "window/main_window.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>

#include <stdexcept>

namespace {

const QString kRecordKey = QStringLiteral("recording/recordConnections");

// Each call makes a fresh object, used for one read or write and then destroyed, which also writes
// out a changed value.
QSettings userSettings() {
    return QSettings(QStringLiteral("hx711-terminal"), QStringLiteral("hx711-terminal"));
}

// Opens the folder in the system's file manager, made first when it is not there yet.
void openFolder(const QString& folder) {
    // Does nothing when the folder exists, so it can run before each opening.
    QDir().mkpath(folder);
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        throw std::runtime_error(QStringLiteral("Could not open the folder %1")
                                     .arg(QDir::toNativeSeparators(folder))
                                     .toStdString());
}

} // namespace

ConnectionRecorder* addRecordingCommands(TForm1& window, const QString& folder) {
    auto* recorder = new ConnectionRecorder(&window.eventLog(), folder, {}, &window);
    QObject::connect(&window.link(), &ScaleLink::stopped, recorder,
                     &ConnectionRecorder::lineStopped);
    // Set before the check mark below, which copies the recorder's state. The toggled handler is
    // connected only after that, so setting the mark at start-up does not write the setting back.
    recorder->setEnabled(userSettings().value(kRecordKey, true).toBool());

    LogMenu& menu = window.logMenu();
    menu.menu()->addSeparator();
    QAction* record = menu.menu()->addAction(QStringLiteral("Record Connections"));
    record->setCheckable(true);
    record->setChecked(recorder->isEnabled());
    menu.addCommand(QStringLiteral("Open Recordings Folder"), [folder] { openFolder(folder); });
    // The recording's name, for the user to find it in the folder; not a command.
    QAction* status = menu.menu()->addAction(QString());
    status->setEnabled(false);
    status->setVisible(false);
    // Empty text hides the line, so show({}) is how the handlers clear it.
    const auto show = [status](const QString& text) {
        status->setText(text);
        status->setVisible(!text.isEmpty());
    };

    QObject::connect(record, &QAction::toggled, recorder, [recorder, show](bool on) {
        recorder->setEnabled(on);
        userSettings().setValue(kRecordKey, on);
        if (!on)
            show({});
    });
    QObject::connect(recorder, &ConnectionRecorder::started, status, [show](const QString& path) {
        show(QStringLiteral("Recording to %1").arg(QFileInfo(path).fileName()));
    });
    QObject::connect(recorder, &ConnectionRecorder::ended, status, [show] { show({}); });
    // Unlike an ordinary end, a failure leaves its text in the menu until a later signal or
    // unchecking the command replaces it. hadStarted tells a file cut short from one that was
    // never made.
    QObject::connect(
        recorder, &ConnectionRecorder::failed, &window,
        [show, &window](const QString& path, const QString& reason, bool hadStarted) {
            show(QStringLiteral("Recording stopped: %1").arg(QFileInfo(path).fileName()));
            showErrorBox(&window,
                         (hadStarted ? QStringLiteral("The recording %1 stopped: %2")
                                     : QStringLiteral("Could not make the recording %1: %2"))
                             .arg(path, reason));
        });
    return recorder;
}
