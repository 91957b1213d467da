#include "tests/support/form_controls.h"
#include "tests/support/window_fixture.h"
#include "window/event_log_view.h"
#include "window/log_menu.h"
#include "window/log_save_progress.h"
#include "window/main_window.h"
#include "window/weight_readout.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <qpa/qwindowsysteminterface.h>

namespace {

// A window whose save dialog is the test's: it answers with the path the test chose,
// and runs whatever the test wants done while the dialog is open.
struct MenuWindow {
    MenuWindow()
        : test(withChooser()) {
        form.show();
        // Shortcuts reach only the active window; a test that needs one fails without it.
        form.activateWindow();
        (void)QTest::qWaitForWindowActive(&form);
    }

    WindowEnvironment withChooser() {
        WindowEnvironment environment;
        environment.chooseSaveFile = [this](QWidget*, const QString& caption,
                                            const QString& proposed, const QString&) {
            captions.append(caption);
            proposedPaths.append(proposed);
            if (whileChoosing)
                whileChoosing();
            return answer;
        };
        return environment;
    }

    QMenu* openMenu(QContextMenuEvent::Reason reason) {
        EventLogView* log = ui(form).lbEvents;
        log->setFocus();
        const QPoint at(40, 30);
        if (reason == QContextMenuEvent::Mouse) {
            QTest::mouseClick(form.windowHandle(), Qt::RightButton, {},
                              log->viewport()->mapTo(&form, at));
        } else {
            QContextMenuEvent event(QContextMenuEvent::Keyboard, at, log->mapToGlobal(at));
            QApplication::sendEvent(log, &event);
        }
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }

    QAction* action(const QString& text) {
        for (QAction* action : form.logMenu().menu()->actions())
            if (action->text() == text)
                return action;
        return nullptr;
    }

    QString answer;
    QStringList captions;
    QStringList proposedPaths;
    std::function<void()> whileChoosing;
    TestWindow test;
    TForm1& form = test.window;
};

QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("no file");
}

// The lines of a saved file, each with its leading time checked to lie between the
// given moments and then taken off.
QByteArrayList withoutTimes(const QByteArray& saved, const QByteArray& lineEnd, char separator,
                            qint64 from, qint64 to) {
    QByteArrayList lines = saved.split('\n');
    QByteArrayList rest;
    for (QByteArray& line : lines) {
        if (line.isEmpty())
            continue;
        if (lineEnd == "\r\n")
            line.chop(1);
        const qsizetype cut = line.indexOf(separator);
        const QDateTime time =
            QDateTime::fromString(QString::fromLatin1(line.first(cut)), Qt::ISODateWithMs);
        if (!time.isValid() || time.toMSecsSinceEpoch() < from || time.toMSecsSinceEpoch() > to)
            rest.append("bad time: " + line);
        else
            rest.append(line.sliced(cut + 1));
    }
    return rest;
}

struct LogState {
    QStringList entries;
    qsizetype highlighted;
    qsizetype firstRow;
    QString readout;
    bool operator==(const LogState&) const = default;
};

LogState stateOf(TForm1& form) {
    QStringList entries;
    for (qsizetype row = 0; row < form.eventLog().size(); ++row)
        entries.append(form.eventLog().at(row));
    return {entries, ui(form).lbEvents->highlighted(), ui(form).lbEvents->firstVisibleRow(),
            ui(form).Label1->text()};
}

} // namespace

class TestLogMenu : public QObject {
    Q_OBJECT

private slots:
    void menuOpens_data() {
        QTest::addColumn<QContextMenuEvent::Reason>("reason");
        QTest::newRow("right click") << QContextMenuEvent::Mouse;
        QTest::newRow("Menu key") << QContextMenuEvent::Keyboard;
    }

    // The menu lists its four commands; "Copy" only while an entry is highlighted.
    void menuOpens() {
        QFETCH(QContextMenuEvent::Reason, reason);
        MenuWindow test;
        receive(test.form, QStringLiteral("Weight: 1 g\r\n"));
        QMenu* menu = test.openMenu(reason);
        QCOMPARE(menu, test.form.logMenu().menu());
        QStringList texts;
        for (QAction* action : menu->actions())
            texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        QCOMPARE(texts,
                 (QStringList{"Copy", "Copy All", "-", "Save Log As…", "Save Readings As CSV…"}));
        QCOMPARE(test.action("Copy")->shortcut(), QKeySequence(QKeySequence::Copy));
        QCOMPARE(test.action("Save Log As…")->shortcut(), QKeySequence(QKeySequence::Save));
        QVERIFY(!test.action("Copy")->isEnabled());
        menu->close();

        QTest::keyClicks(ui(test.form).lbEvents, QStringLiteral("w"));
        QCOMPARE(test.openMenu(reason), menu);
        QVERIFY(test.action("Copy")->isEnabled());
        menu->close();
        QTest::keyClick(ui(test.form).lbEvents, Qt::Key_Escape);
        QVERIFY(!test.action("Copy")->isEnabled());
    }

    // Ctrl+C copies the highlighted entry without its line ending; with nothing
    // highlighted it copies nothing and does not search for "c".
    void ctrlCCopiesTheHighlightedEntry() {
        MenuWindow test;
        receive(test.form, QStringLiteral("Connected to com port /tmp/x"));
        receive(test.form, QStringLiteral("Weight: 2 g\r\n"));
        EventLogView* log = ui(test.form).lbEvents;
        log->setFocus();
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::keyClick(log, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
        QCOMPARE(log->highlighted(), -1);

        QTest::keyClicks(log, QStringLiteral("wei"));
        QTest::keyClick(log, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Weight: 2 g"));
    }

    void actionsLeaveTheLogAlone_data() {
        QTest::addColumn<QString>("action");
        QTest::newRow("Copy") << "Copy";
        QTest::newRow("Copy All") << "Copy All";
        QTest::newRow("Save Log As…") << "Save Log As…";
        QTest::newRow("Save Readings As CSV…") << "Save Readings As CSV…";
        QTest::newRow("Ctrl+S") << "Ctrl+S";
    }

    // Each command does its job and leaves the entries, the highlight, the view and the
    // readout as they were.
    void actionsLeaveTheLogAlone() {
        QFETCH(QString, action);
        MenuWindow test;
        QTemporaryDir folder;
        test.answer = folder.filePath(QStringLiteral("saved"));
        for (int i = 0; i < 100; ++i)
            receive(test.form, QStringLiteral("Weight: %1 g\r\n").arg(i));
        receive(test.form, QStringLiteral("status"));
        EventLogView* log = ui(test.form).lbEvents;
        log->setFocus();
        QTest::keyClicks(log, QStringLiteral("weight: 5"));
        log->scrollToRow(20);
        const LogState before = stateOf(test.form);
        QGuiApplication::clipboard()->clear();

        if (action == "Ctrl+S")
            QTest::keyClick(ui(test.form).Edit1, Qt::Key_S, Qt::ControlModifier);
        else
            test.action(action)->trigger();

        QCOMPARE(stateOf(test.form), before);
        const QString copied = QGuiApplication::clipboard()->text();
        if (action == "Copy")
            QCOMPARE(copied, QStringLiteral("Weight: 5 g"));
        else if (action == "Copy All")
            QCOMPARE(copied.count(u'\n'), 100);
        else
            QVERIFY(QFile::exists(test.answer));
    }

    // What the window saves and copies of the entries it was given, NUL-cut ones
    // included, with the time each came.
    void entriesLeaveAsReceived() {
        MenuWindow test;
        QTemporaryDir folder;
        const qint64 from = QDateTime::currentMSecsSinceEpoch();
        for (const QString& piece :
             {QStringLiteral("Connected to com port /tmp/ttySCALE"),
              QStringLiteral("Weight: 12.5 g\r\n"), QStringLiteral("Weight: -0.5 g\r\n"),
              QStringLiteral("Weight: 4 g\r\n") + QChar(0) + QStringLiteral("junk"),
              QChar(0) + QStringLiteral("Weight: 5 g"),
              QStringLiteral("Вес \"нетто\", Weight: 3 г\r\n")})
            receive(test.form, piece);
        const qint64 to = QDateTime::currentMSecsSinceEpoch();

        test.action("Copy All")->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("Connected to com port /tmp/ttySCALE\nWeight: 12.5 g\n"
                                "Weight: -0.5 g\nWeight: 4 g\n\nВес \"нетто\", Weight: 3 г"));

        test.answer = folder.filePath(QStringLiteral("log.txt"));
        test.action("Save Log As…")->trigger();
        QCOMPARE(
            withoutTimes(contentsOf(test.answer), "\n", '\t', from, to),
            (QByteArrayList{"Connected to com port /tmp/ttySCALE", "Weight: 12.5 g",
                            "Weight: -0.5 g", "Weight: 4 g", "", "Вес \"нетто\", Weight: 3 г"}));

        test.answer = folder.filePath(QStringLiteral("readings.csv"));
        test.action("Save Readings As CSV…")->trigger();
        const QByteArray csv = contentsOf(test.answer);
        QVERIFY(csv.startsWith("time,weight,unit,text\r\n"));
        QCOMPARE(withoutTimes(csv.sliced(23), "\r\n", ',', from, to),
                 (QByteArrayList{"12.5,g,Weight: 12.5 g", "-0.5,g,Weight: -0.5 g",
                                 "4,g,Weight: 4 g", "3,г,\"Вес \"\"нетто\"\", Weight: 3 г\""}));
    }

    // The dialog proposes a name with the date and time; the save writes the entries
    // there were when the command was chosen, not those that came while the dialog was open.
    void saveTakesTheLogAsItWasWhenChosen() {
        MenuWindow test;
        QTemporaryDir folder;
        test.answer = folder.filePath(QStringLiteral("log.txt"));
        receive(test.form, QStringLiteral("Weight: 1 g"));
        test.whileChoosing = [&] {
            receive(test.form, QStringLiteral("Weight: 2 g"));
        };
        test.action("Save Log As…")->trigger();
        QCOMPARE(withoutTimes(contentsOf(test.answer), "\n", '\t', 0, LLONG_MAX),
                 QByteArrayList{"Weight: 1 g"});
        QCOMPARE(test.form.eventLog().size(), 2);
        QCOMPARE(test.captions, QStringList{"Save Log As"});
        const QString name = QFileInfo(test.proposedPaths.value(0)).fileName();
        QVERIFY2(QRegularExpression(
                     QStringLiteral("^hx711-log-\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.txt$"))
                     .match(name)
                     .hasMatch(),
                 qPrintable(name));

        // Giving up in the dialog saves nothing.
        test.answer.clear();
        test.action("Save Readings As CSV…")->trigger();
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"log.txt"});
    }

    // Within a run each save dialog starts in the folder of the last save, of either kind,
    // while that folder is there; a window of a new run starts where the first one did.
    void saveDialogStartsWhereTheLastSaveWent() {
        QTemporaryDir folder;
        const QString chosen = folder.filePath(QStringLiteral("readings/today"));
        QVERIFY(QDir().mkpath(chosen));
        const auto folderOf = [](const QString& path) {
            return QFileInfo(path).absolutePath();
        };
        QString firstFolder;
        {
            MenuWindow test;
            receive(test.form, QStringLiteral("Weight: 1 g"));
            test.answer = chosen + QStringLiteral("/log.txt");
            test.action("Save Log As…")->trigger();
            QVERIFY(QFile::exists(test.answer));
            // Giving up in a dialog leaves where the next one starts.
            test.answer.clear();
            test.action("Save Readings As CSV…")->trigger();
            test.action("Save Log As…")->trigger();
            QVERIFY(QDir(folder.path()).removeRecursively());
            test.action("Save Log As…")->trigger();
            QCOMPARE(test.proposedPaths.size(), 4);
            firstFolder = folderOf(test.proposedPaths[0]);
            QVERIFY(firstFolder != chosen);
            QCOMPARE(folderOf(test.proposedPaths[1]), chosen);
            QCOMPARE(folderOf(test.proposedPaths[2]), chosen);
            QCOMPARE(folderOf(test.proposedPaths[3]), firstFolder);
        }
        MenuWindow next;
        next.action("Save Log As…")->trigger();
        QCOMPARE(folderOf(next.proposedPaths.value(0)), firstFolder);
    }

    void longWork_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("end");
        for (const QString action : {"Save Readings As CSV…", "Copy All"})
            for (const QString end : {"finish", "cancel", "close"})
                QTest::addRow("%s, %s", qPrintable(action), qPrintable(end)) << action << end;
    }

    // A long save or copy goes on while entries keep coming; they show in the log but
    // not in what is saved or copied. Cancel in its dialog stops it, and so does closing
    // the window, as the program does when it quits: no file is left, nothing is copied.
    void longWork() {
        QFETCH(QString, action);
        QFETCH(QString, end);
        ErrorBoxes boxes;
        MenuWindow test;
        QTemporaryDir folder;
        test.answer = folder.filePath(QStringLiteral("readings.csv"));
        constexpr qsizetype kEntries = 3'000'000;
        for (qsizetype i = 0; i < kEntries; ++i)
            receive(test.form, QStringLiteral("Weight: 1.5 g\r\n"));
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QTimer more;
        more.callOnTimeout(&test.form, [&] { receive(test.form, QStringLiteral("Weight: 2 g")); });
        more.start(5);
        // At once, while the work has only begun.
        bool dialogFound = false;
        QTimer::singleShot(0, &test.form, [&] {
            auto* progress = test.form.findChild<QProgressDialog*>();
            dialogFound = progress != nullptr;
            if (progress && end == "cancel")
                progress->findChild<QPushButton*>()->click();
            if (end == "close")
                test.form.close();
        });

        test.action(action)->trigger();
        more.stop();
        QVERIFY(dialogFound);
        QVERIFY(boxes.seen.isEmpty());
        const bool finished = end == "finish";
        if (finished)
            QVERIFY(test.form.eventLog().size() > kEntries);
        if (action == "Copy All") {
            const QString copied = QGuiApplication::clipboard()->text();
            if (finished) {
                QCOMPARE(copied.count(u'\n'), kEntries - 1);
                QVERIFY(!copied.contains(QStringLiteral("Weight: 2 g")));
            } else {
                QCOMPARE(copied, QStringLiteral("before"));
            }
            return;
        }
        if (finished) {
            const QByteArray csv = contentsOf(test.answer);
            QCOMPARE(csv.count('\n'), kEntries + 1);
            QVERIFY(!csv.contains("Weight: 2 g"));
        }
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), finished ? 1 : 0);
    }

    void closeRequestStopsLongWork_data() {
        QTest::addColumn<QString>("action");
        QTest::newRow("Save Readings As CSV…") << QStringLiteral("Save Readings As CSV…");
        QTest::newRow("Copy All") << QStringLiteral("Copy All");
    }

    // The window's close button while a long save or copy shows its progress: the window
    // system asks the window to close, which the dialog over it must not swallow. The work
    // stops, leaving no file and copying nothing, and the window closes.
    void closeRequestStopsLongWork() {
        QFETCH(QString, action);
        ErrorBoxes boxes;
        MenuWindow test;
        QTemporaryDir folder;
        test.answer = folder.filePath(QStringLiteral("readings.csv"));
        for (qsizetype i = 0; i < 3'000'000; ++i)
            receive(test.form, QStringLiteral("Weight: 1.5 g\r\n"));
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        bool dialogShown = false;
        QTimer::singleShot(0, &test.form, [&] {
            auto* progress = test.form.findChild<QProgressDialog*>();
            if (!progress)
                return;
            // At once, as work that takes long shows it after a moment.
            progress->show();
            dialogShown = progress->isVisible() && QApplication::activeModalWidget() == progress;
            QWindowSystemInterface::handleCloseEvent(test.form.windowHandle());
        });

        test.action(action)->trigger();
        QVERIFY(dialogShown);
        QVERIFY(boxes.seen.isEmpty());
        QTRY_VERIFY(!test.form.isVisible());
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{});
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    }

    // A Cancel that lands as the work finishes, before the window has taken its result,
    // still cancels it: a copy is not put on the clipboard.
    void cancelAsTheWorkFinishes() {
        MenuWindow test;
        const auto clickCancel = [&] {
            test.form.findChild<QProgressDialog*>()->findChild<QPushButton*>()->click();
        };
        const auto finishing = [&](std::atomic<qsizetype>& done, const std::atomic<bool>&) {
            // Handled on the window's thread before the runner learns that the work ended.
            QMetaObject::invokeMethod(&test.form, clickCancel, Qt::QueuedConnection);
            done = 1;
            return true;
        };
        QVERIFY(!runWithProgress(&test.form, QStringLiteral("Copying"), 1, finishing));
    }

    // What long work throws on its worker, running out of memory for a huge copy say,
    // comes back to the window's thread to be reported there.
    void failureOfLongWorkReachesTheWindow() {
        MenuWindow test;
        const auto failing = [](std::atomic<qsizetype>&, const std::atomic<bool>&) -> bool {
            throw std::bad_alloc();
        };
        QVERIFY_THROWS_EXCEPTION(
            std::bad_alloc, runWithProgress(&test.form, QStringLiteral("Copying"), 1, failing));
    }

    // A save that fails says why in an error box, and the log goes on as it was.
    void failedSaveIsReported() {
        ErrorBoxes boxes;
        MenuWindow test;
        QTemporaryDir folder;
        QFile notAFolder(folder.filePath(QStringLiteral("file")));
        QVERIFY(notAFolder.open(QIODevice::WriteOnly));
        notAFolder.close();
        test.answer = notAFolder.fileName() + QStringLiteral("/log.txt");
        receive(test.form, QStringLiteral("Weight: 1 g"));
        const LogState before = stateOf(test.form);
        test.action("Save Log As…")->trigger();
        QCOMPARE(boxes.seen.size(), 1);
        const QString text = boxes.seen[0].text;
        // The path as the system writes it: with backslashes on Windows.
        QVERIFY2(
            text.startsWith(
                QStringLiteral("Could not save %1: ").arg(QDir::toNativeSeparators(test.answer))) &&
                text.size() > test.answer.size() + 20,
            qPrintable(text));
        QCOMPARE(boxes.seen[0].icon, QMessageBox::Critical);
        QCOMPARE(stateOf(test.form), before);
    }
};

QTEST_MAIN(TestLogMenu)
#include "test_log_menu.moc"
