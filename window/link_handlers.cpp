// The window's handlers of the line to the scale: each a call into ScaleLink, and the
// buttons it leaves.

#include "window/event_log_view.h"
#include "window/main_window.h"
#include "window/port_box.h"
#include "window/weight_readout.h"

#include <QDateTime>
#include <QLineEdit>
#include <QPushButton>

void TForm1::btnConnectClick() {
    m_link->connectTo(m_ui.cbPort->currentText(),
                      [this](const QString& port) { announceConnect(port); });
}

// The line is open and DTR still low: the connect entry comes first, before anything the
// board says once DTR rises.
void TForm1::announceConnect(const QString& port) {
    showLinkState(LinkState::Connected);
    AddEvent(kConnectMessage + port, EntryKind::Connect, QDateTime::currentMSecsSinceEpoch(), port);
}

void TForm1::btnDisconnectClick() {
    m_link->close();
    showLinkState(LinkState::Disconnected);
}

void TForm1::btnRecetClick() {
    btnDisconnectClick();
    // The whole window waits: the pause is what resets the board, and nothing may reach
    // the log while the line is down.
    m_link->pauseForReset();
    btnConnectClick();
}

void TForm1::BComPort1RxChar(const QString& text, qint64 receivedAt) {
    // A log that can take no more ends the receiving, as a failed read would; the line
    // stays open, and no error box is shown for it.
    try {
        AddEvent(text, EntryKind::Received, receivedAt);
    } catch (const std::exception& e) {
        m_link->stopReceiving(QString::fromLocal8Bit(e.what()));
    }
}

void TForm1::btnTClick() {
    m_link->send(QStringLiteral("t"));
}

void TForm1::btnCClick() {
    m_link->send(QStringLiteral("c"));
}

void TForm1::btnWClick() {
    m_link->send(QStringLiteral("s"));
}

void TForm1::btnSendClick() {
    const QString typed = m_ui.Edit1->text();
    if (typed.isEmpty())
        return;
    m_link->send(typed);
    m_ui.Edit1->clear();
}

void TForm1::showLinkState(LinkState state) {
    const bool connected = state == LinkState::Connected;
    m_ui.btnConnect->setEnabled(!connected);
    m_ui.cbPort->setEnabled(!connected);
    m_ui.btnDisconnect->setEnabled(connected);
}
