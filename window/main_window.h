#pragma once

#include "link/serial_link.h"
#include "log/event_log.h"
#include "platform/serial_port_list.h"
#include "window/form_controls.h"
#include "window/save_file_chooser.h"

#include <QWidget>

#include <chrono>

class LogMenu;
class QPushButton;

// What the window takes from the system. Tests give their own.
struct WindowEnvironment {
    QString portList = kSystemPortList;
    std::chrono::milliseconds resetPause = kResetPause;
    qsizetype logCapacity = EventLog::kMostEntries;
    SaveFileChooser chooseSaveFile = askForSaveFile;
};

// The terminal's one window. It owns every control, the log they show and the line to the
// scale (a ScaleLink, which owns the serial component BComPort1); the connection state
// lives in the line and in which buttons are enabled. Each handler is named after its
// control and event, is a short call into the line plus the buttons it leaves, and runs
// through the application's error report. The controls carry their names as object names.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(const WindowEnvironment& environment = {});
    ~TForm1() override;

    // The log the window shows: every entry, with its time and who it is from.
    EventLog& eventLog() { return *m_log; }
    // The line to the scale, for what else follows it.
    ScaleLink& link() { return *m_link; }
    // The log's context menu: copying and saving its entries, and what others add.
    LogMenu& logMenu() { return *m_logMenu; }

    void FormCreate();
    void btnConnectClick();
    void btnDisconnectClick();
    void btnRecetClick();
    void btnClearClick();
    void btnTClick();
    void btnCClick();
    void btnWClick();
    void btnSendClick();
    // Takes a piece of text the device sent into the log.
    void BComPort1RxChar(const QString& text, qint64 receivedAt);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    enum class LinkState { Connected, Disconnected };

    // Appends text to the log as an entry of the given kind, received at the given time,
    // and shows it in the readout when it is a weight reading (of text of several lines,
    // its newest reading): as live, in green, only when the device sent it. A connect entry keeps
    // its port. Throws when the log can take no more, before it scrolls or looks for the marker.
    void AddEvent(const QString& text, EntryKind kind, qint64 receivedAt, const QString& port = {});
    void announceConnect(const QString& port);
    void showLinkState(LinkState state);
    void createControls();
    QStringList listPorts() const;
    void onClick(QPushButton* button, void (TForm1::*handler)());
    void placeOnDesktop();

    FormControls m_ui;
    WindowEnvironment m_environment;
    EventLog* m_log;
    ScaleLink* m_link;
    LogMenu* m_logMenu = nullptr;
    bool m_placed = false;
    bool m_closing = false;
};
