#pragma once

#include "link/serial_link.h"
#include "log/event_log_store.h"
#include "platform/com_port.h"
#include "platform/serial_port_list.h"
#include "window/log_menu.h"

#include <QWidget>

#include <chrono>

class EventLogView;
class PortBox;
class QLineEdit;
class QPushButton;
class WeightReadout;

// What the window takes from the system. Tests give their own.
struct WindowEnvironment {
    QString portList = kSystemPortList;
    std::chrono::milliseconds resetPause = kResetPause;
    qsizetype logCapacity = EventLogStore::kMostEntries;
    SaveFileChooser chooseSaveFile = askForSaveFile;
};

// The terminal's one window. It owns every control and the serial link BComPort1; the
// connection state lives in the link and in which buttons are enabled. Each handler is
// named after its control and event, and runs through the application's error report.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(const WindowEnvironment& environment = {});
    ~TForm1() override;

    // The controls, in tab order, and the link.
    QPushButton* btnConnect;
    QPushButton* btnDisconnect;
    EventLogView* lbEvents;
    PortBox* cbPort;
    QPushButton* btnT;
    QPushButton* btnC;
    QPushButton* btnW;
    QLineEdit* Edit1;
    QPushButton* btnSend;
    QPushButton* btnClear;
    QPushButton* btnRecet;
    WeightReadout* Label1;
    TBComPort BComPort1;
    // The log's context menu: copying and saving its entries.
    LogMenu* logMenu;

    // Appends text to the log and shows it in the readout when it is a weight reading.
    // Throws when the log can take no more, before it scrolls or looks for the marker.
    // The text is the window's own: a reading in it is shown greyed, as none from the line.
    void AddEvent(const QString& text);

    void FormCreate();
    void btnConnectClick();
    void btnDisconnectClick();
    void btnRecetClick();
    void btnClearClick();
    void btnTClick();
    void btnCClick();
    void btnWClick();
    void btnSendClick();
    void BComPort1RxChar(TBComPort& Sender, int Count);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // AddEvent for text the device sent when received is set: only such a reading is shown
    // as live, in green.
    void addEvent(const QString& text, bool received);
    void createControls();
    QStringList listPorts() const;
    void onClick(QPushButton* button, void (TForm1::*handler)());
    void placeOnDesktop();

    WindowEnvironment m_environment;
    bool m_placed = false;
    bool m_closing = false;
};
