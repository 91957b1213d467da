// The recording commands of the terminal's log menu, in the window: the recording of a
// connection and its name in the menu, the setting kept between runs, the folder opened,
// and a failure told once while the window goes on.

#include "app/recording_commands.h"
#include "tests/support/form_controls.h"
#include "tests/support/saved_log.h"
#include "tests/support/window_fixture.h"
#include "tools/pseudo_terminal.h"
#include "window/log_menu.h"

#include <QAction>
#include <QDesktopServices>
#include <QFile>
#include <QSettings>
#include <QTest>
#include <QUrl>

namespace {

const QString kSettingsName = QStringLiteral("hx711-terminal");

QAction* menuAction(TForm1& window, const QString& text) {
    for (QAction* action : window.logMenu().menu()->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// The line under "Open Recordings Folder": the recording's name, when one runs.
QAction* statusOf(TForm1& window) {
    const QList<QAction*> actions = window.logMenu().menu()->actions();
    const qsizetype open = actions.indexOf(menuAction(window, "Open Recordings Folder"));
    return open >= 0 ? actions.value(open + 1) : nullptr;
}

// Each control of the window: its name, kind, place, text and whether it is shown.
QStringList layoutOf(const QWidget& window) {
    QStringList controls;
    for (const QWidget* control : window.findChildren<QWidget*>()) {
        const QVariant text = control->property("text");
        controls.append(QStringLiteral("%1 %2 %3,%4 %5x%6 %7 %8")
                            .arg(control->objectName(), control->metaObject()->className())
                            .arg(control->x())
                            .arg(control->y())
                            .arg(control->width())
                            .arg(control->height())
                            .arg(text.toString())
                            .arg(control->isVisible()));
    }
    return controls;
}

void connectTo(TForm1& window, const PseudoTerminal& device) {
    ui(window).cbPort->setEditText(device.slavePath());
    window.btnConnectClick();
}

// Takes the URLs the desktop is asked to open, instead of the system's file manager.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    OpenedUrls() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls.append(url); }
};

} // namespace

class TestRecordingCommands : public QObject {
    Q_OBJECT

private slots:
    // Each test starts from the settings of a first run.
    void init() { QSettings(kSettingsName, kSettingsName).remove(QStringLiteral("recording")); }
    void cleanupTestCase() { init(); }

    // On at first: a connection goes into a file of its own, whose name the menu shows
    // while it runs; the window's own controls are as they were.
    void recordsAConnection() {
        TestWindow test;
        TForm1& form = test.window;
        QTemporaryDir scratch;
        const QString folder = scratch.filePath(QStringLiteral("recordings"));
        const QStringList layout = layoutOf(form);
        addRecordingCommands(form, folder);
        QCOMPARE(layoutOf(form), layout);
        QAction* record = menuAction(form, QStringLiteral("Record Connections"));
        QVERIFY(record && record->isCheckable() && record->isChecked());
        QVERIFY(menuAction(form, QStringLiteral("Open Recordings Folder")));
        QAction* status = statusOf(form);
        QVERIFY(status && !status->isVisible() && !status->isEnabled());

        PseudoTerminal device;
        connectTo(form, device);
        QTRY_VERIFY(status->isVisible());
        const QStringList files = QDir(folder).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        QCOMPARE(status->text(), QStringLiteral("Recording to ") + files[0]);
        QVERIFY(device.writeAll("Weight: 12.5 g\r\n"));
        QTRY_COMPARE(form.eventLog().size(), 2);
        form.btnDisconnectClick();
        QTRY_VERIFY(!status->isVisible());
        const QByteArray recorded = contentsOf(QDir(folder).filePath(files[0]));
        QVERIFY2(
            recorded.endsWith("\tWeight: 12.5 g\n") &&
                recorded.contains("\tConnected to com port " + device.slavePath().toUtf8() + "\n"),
            recorded.constData());
    }

    // Turned off, recording stays off in the next run, and nothing is recorded.
    void offIsRemembered() {
        QTemporaryDir scratch;
        const QString folder = scratch.filePath(QStringLiteral("recordings"));
        {
            TestWindow test;
            addRecordingCommands(test.window, folder);
            menuAction(test.window, QStringLiteral("Record Connections"))->trigger();
        }
        TestWindow test;
        addRecordingCommands(test.window, folder);
        QAction* record = menuAction(test.window, QStringLiteral("Record Connections"));
        QVERIFY(!record->isChecked());
        PseudoTerminal device;
        connectTo(test.window, device);
        QTest::qWait(200);
        test.window.btnDisconnectClick();
        QVERIFY(!QFileInfo::exists(folder));
        record->trigger();
        TestWindow next;
        addRecordingCommands(next.window, folder);
        QVERIFY(menuAction(next.window, QStringLiteral("Record Connections"))->isChecked());
    }

    // A folder that can't be made: one box with the file's name and the system's reason,
    // the menu shows the recording stopped, and the window goes on Connected, the log and
    // the readout with it. The next connect tries again.
    void failureIsToldOnce() {
        ErrorBoxes boxes;
        TestWindow test;
        TForm1& form = test.window;
        QTemporaryDir scratch;
        QFile(scratch.filePath(QStringLiteral("file"))).open(QIODevice::WriteOnly);
        const QString folder = scratch.filePath(QStringLiteral("file/recordings"));
        addRecordingCommands(form, folder);
        PseudoTerminal device;
        connectTo(form, device);
        QTRY_COMPARE(boxes.seen.size(), 1);
        const QString prefix = QStringLiteral("Could not make the recording ") +
                               QDir::toNativeSeparators(folder + u'/');
        const QString text = boxes.seen[0].text;
        QVERIFY2(text.startsWith(prefix) && text.contains(QStringLiteral(".log: ")) &&
                     text.endsWith(u'.'),
                 qPrintable(text));
        const QString name = text.mid(prefix.size()).section(QStringLiteral(": "), 0, 0);
        QCOMPARE(statusOf(form)->text(), QStringLiteral("Recording stopped: ") + name);
        QVERIFY(statusOf(form)->isVisible());

        QVERIFY(device.writeAll("Weight: 7 g\r\n"));
        QTRY_COMPARE(form.eventLog().size(), 2);
        QCOMPARE(ui(form).Label1->text(), QStringLiteral("Weight: 7 g\r\n"));
        QVERIFY(!ui(form).btnConnect->isEnabled());
        QTest::qWait(200);
        QCOMPARE(boxes.seen.size(), 1);

        form.btnDisconnectClick();
        connectTo(form, device);
        QTRY_COMPARE(boxes.seen.size(), 2);
    }

    // The folder opens in the system's file manager, made first when it is not there.
    void opensTheFolder() {
        OpenedUrls opened;
        TestWindow test;
        QTemporaryDir scratch;
        const QString folder = scratch.filePath(QStringLiteral("data/recordings"));
        addRecordingCommands(test.window, folder);
        menuAction(test.window, QStringLiteral("Open Recordings Folder"))->trigger();
        QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(folder)});
        QVERIFY(QFileInfo(folder).isDir());
    }
};

int main(int argc, char* argv[]) {
    // The settings of this test's own: on Linux in a folder of its own, on Windows in the
    // test prefix's registry, where each test removes them first.
    QTemporaryDir config;
#ifndef _WIN32
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
#endif
    QApplication app(argc, argv);
    TestRecordingCommands test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_recording_commands.moc"
