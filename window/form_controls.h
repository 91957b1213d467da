#pragma once

class EventLogView;
class PortBox;
class QLineEdit;
class QPushButton;
class QWidget;
class WeightReadout;

// The terminal window's controls, in tab order, and its weight readout, under the names
// of the window's design, which are also their object names.
struct FormControls {
    QPushButton* btnConnect = nullptr;
    QPushButton* btnDisconnect = nullptr;
    EventLogView* lbEvents = nullptr;
    PortBox* cbPort = nullptr;
    QPushButton* btnT = nullptr;
    QPushButton* btnC = nullptr;
    QPushButton* btnW = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* btnSend = nullptr;
    QPushButton* btnClear = nullptr;
    QPushButton* btnRecet = nullptr;
    WeightReadout* Label1 = nullptr;
};

// The controls of a terminal window found by their object names, as a user's tools (a
// screen reader, a test, a screenshot) find them; none is missing from a terminal window.
FormControls controlsOf(const QWidget& form);
