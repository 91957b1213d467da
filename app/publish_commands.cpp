/*
 * Ties an MQTT publisher to the terminal's link, event log and log menu, to the stored settings
 * and to the password's key store. Construction only wires these up; once the event loop runs, a
 * zero timer loads the settings, fetches a remembered password and starts the publisher. A change
 * accepted in the dialog is saved, passed on to the key store and started anew. showState fills
 * the menu's lines from the publisher's state and m_note, the latest word on the key store.
 */
#include "app/publish_commands.h"

#include "app/plot_command.h"

#include "plot/plot_window.h"
#include "publish/password_store.h"
#include "publish/publish_dialog.h"
#include "publish/reading_publisher.h"
#include "window/error_report.h"
#include "window/log_menu.h"
#include "window/main_window.h"

#include <QAction>
#include <QSettings>
#include <QTimer>

namespace {

const QString kLastPortKey = QStringLiteral("mqtt/lastPort");

// The section's state: the publisher, its settings and password, and the menu's lines.
class PublishCommands : public QObject {
public:
    PublishCommands(TForm1& window, PublishEnvironment environment)
        : QObject(&window)
        , m_window(window)
        , m_passwords(environment.passwords ? std::move(environment.passwords)
                                            : std::shared_ptr<PasswordStore>(systemPasswordStore()))
        , m_settingsFile(std::move(environment.settingsFile))
        , m_publisher(new ReadingPublisher(&window.eventLog(), &window.link(), this)) {
        // The plot is looked up at each call, so opening or closing one takes effect without
        // telling the publisher; with none open there is no chosen tolerance.
        m_publisher->setChosenTolerance([&window]() -> std::optional<double> {
            const auto* plot = livePlotWindow(window);
            return plot ? plot->chosenTolerance() : std::nullopt;
        });
        connect(m_publisher, &ReadingPublisher::stateChanged, this, [this] { showState(); });
        connect(m_publisher, &ReadingPublisher::refused, this, [this](const QString& why) {
            showErrorBox(&m_window, QStringLiteral("MQTT: could not publish to %1: %2")
                                        .arg(brokerAddress(m_settings), why));
        });
        // The default topics name the port last connected, from one run to the next.
        connect(&window.link(), &ScaleLink::connected, this, [this](const QString& port) {
            if (m_settings.enabled)
                store().setValue(kLastPortKey, port);
        });

        LogMenu& menu = window.logMenu();
        menu.menu()->addSeparator();
        menu.addCommand(QStringLiteral("Publish to MQTT…"), [this] { openSettings(); });
        // The reference stores each new action in m_lines itself. The lines are disabled because
        // they only show text, and hidden until showState has some for them.
        for (QAction*& line : m_lines) {
            line = menu.menu()->addAction(QString());
            line->setEnabled(false);
            line->setVisible(false);
        }
        // The countdown to the next try goes on while the menu is open.
        m_tick.setInterval(1000);
        m_tick.callOnTimeout(this, [this] { showState(); });
        connect(menu.menu(), &QMenu::aboutToShow, this, [this] {
            showState();
            m_tick.start();
        });
        connect(menu.menu(), &QMenu::aboutToHide, &m_tick, &QTimer::stop);

        // The settings are read, and publishing starts, once the window is on screen.
        QTimer::singleShot(0, this, [this] {
            // load() is false when openSettings has read the settings already, and then nothing is
            // started from here.
            if (load())
                startWithStoredPassword();
        });
    }

private:
    // Opens the settings at first use and keeps them open for later calls.
    QSettings& store() {
        if (!m_store)
            m_store = m_settingsFile.isEmpty()
                          ? std::make_unique<QSettings>(QStringLiteral("hx711-terminal"),
                                                        QStringLiteral("hx711-terminal"))
                          : std::make_unique<QSettings>(m_settingsFile, QSettings::IniFormat);
        return *m_store;
    }

    // Reads the settings the first time; false when they were read before.
    bool load() {
        // A second read would overwrite m_settings, so it happens once.
        if (m_loaded)
            return false;
        m_loaded = true;
        m_settings = loadPublishSettings(store());
        return true;
    }

    // The open link's port, else the one stored at an earlier connect; empty when none was ever
    // stored.
    QString port() {
        return m_window.link().isOpen() ? m_window.link().port().Port()
                                        : store().value(kLastPortKey).toString();
    }

    void startWithStoredPassword() {
        // Only a remembered password with a user name to go with it is worth asking the key store
        // for; otherwise publishing starts without the wait.
        if (!m_settings.enabled || !m_settings.rememberPassword || m_settings.user.isEmpty()) {
            start();
            return;
        }
        m_note = QStringLiteral("MQTT: reading the password from the key store");
        showState();
        // Publishing starts from the answer, whatever it says: a failed read leaves a note in the
        // menu and m_password as it was.
        m_passwords->read(passwordKey(m_settings), this,
                          [this](const PasswordStore::Answer& answer) {
                              m_note.clear();
                              if (answer.password)
                                  m_password = answer.password;
                              else if (!answer.error.isEmpty())
                                  m_note = keyStoreNote(answer, "read");
                              start();
                          });
    }

    void start() {
        m_publisher->start(m_settings, m_password, port());
        showState();
    }

    void openSettings() {
        // The menu can be used before the zero timer has fired, and the dialog must show the
        // stored settings even then.
        load();
        PublishDialog dialog(m_settings, m_password, port(), &m_window);
        if (dialog.exec() != QDialog::Accepted)
            return;
        // Copied before the dialog's values replace them: they tell whether anything changed, and
        // rememberPassword needs the old key.
        const PublishSettings before = m_settings;
        const std::optional<QString> passwordBefore = m_password;
        m_settings = dialog.settings();
        m_password = dialog.password();
        savePublishSettings(store(), m_settings);
        // The same settings again keep the connection and what waits to go out.
        if (m_settings == before && m_password == passwordBefore)
            return;
        // Cleared before rememberPassword, whose answer may set a new note.
        m_note.clear();
        rememberPassword(before);
        start();
    }

    // The password goes to the key store, or out of it, as the user asked; it never goes
    // to the settings file.
    void rememberPassword(const PublishSettings& before) {
        // A password is filed under a key made from the settings, so when the key changes the old
        // entry is removed, or it would stay behind in the key store.
        if (!before.user.isEmpty() && passwordKey(before) != passwordKey(m_settings))
            m_passwords->remove(passwordKey(before));
        // With remembering switched off or no password given, an entry from an earlier run under
        // this same key has to go too.
        if (!m_settings.rememberPassword || !m_password) {
            m_passwords->remove(passwordKey(m_settings));
            return;
        }
        m_passwords->write(passwordKey(m_settings), *m_password, this,
                           [this](const PasswordStore::Answer& answer) {
                               // Success is silent. After a failure m_password still holds the
                               // password, so publishing goes on with it for this run.
                               if (answer.error.isEmpty() && !answer.noStore)
                                   return;
                               m_note = keyStoreNote(answer, "keep");
                               showState();
                               showErrorBox(&m_window, m_note);
                           });
    }

    // The verb in what, "read" or "keep", is put into the sentence.
    static QString keyStoreNote(const PasswordStore::Answer& answer, const char* what) {
        if (answer.noStore)
            return QStringLiteral("MQTT: there is no key store on this system to %1 the "
                                  "password in; it is kept until the terminal closes")
                .arg(QLatin1String(what));
        return QStringLiteral("MQTT: the key store could not %1 the password (%2); it is "
                              "kept until the terminal closes")
            .arg(QLatin1String(what), answer.error);
    }

    void showState() {
        QStringList lines = m_publisher->stateLines();
        if (!m_note.isEmpty())
            lines.append(m_note);
        // Lines past the text are hidden, and value() gives them an empty string instead of
        // reading out of range. Two state lines and a note, for example, show the first three
        // actions and hide the fourth.
        for (qsizetype i = 0; i < qsizetype(std::size(m_lines)); ++i) {
            m_lines[i]->setVisible(i < lines.size());
            m_lines[i]->setText(lines.value(i));
        }
    }

    TForm1& m_window;
    std::shared_ptr<PasswordStore> m_passwords;
    QString m_settingsFile;
    std::unique_ptr<QSettings> m_store;
    bool m_loaded = false;
    // Owned by this object as its QObject parent.
    ReadingPublisher* m_publisher;
    PublishSettings m_settings;
    // None until the key store or the dialog supplies one.
    std::optional<QString> m_password;
    // What the key store said, beside the publisher's state.
    QString m_note;
    // The publisher's lines and the note share these four places; the note comes last, so it is
    // the first to drop out if there are more.
    QAction* m_lines[4] = {};
    QTimer m_tick;
};

} // namespace

void addPublishCommands(TForm1& window, PublishEnvironment environment) {
    // Not a leak: the window is the object's parent and deletes it.
    new PublishCommands(window, std::move(environment));
}
