// Opening, closing and resetting the line, and taking what the device sends into the log.

#include "link/serial_link.h"
#include "window/main_window.h"
#include "window/port_box.h"
#include "window/weight_readout.h"

#include <QPushButton>

#include <thread>

void TForm1::btnConnectClick() {
    BComPort1.SetPort(cbPort->currentText());
    BComPort1.Open();
    btnConnect->setEnabled(false);
    cbPort->setEnabled(false);
    btnDisconnect->setEnabled(true);
    AddEvent(kConnectMessage + BComPort1.Port());
    // Only now: the board restarts on DTR and talks at once, and what it says must
    // come after the connect message.
    BComPort1.SetDTR(true);
}

void TForm1::btnDisconnectClick() {
    // The reading shown came from the link that closes now, and a Close that fails
    // releases the port all the same.
    Label1->setLive(false);
    BComPort1.Close();
    btnConnect->setEnabled(true);
    cbPort->setEnabled(true);
    btnDisconnect->setEnabled(false);
}

void TForm1::btnRecetClick() {
    btnDisconnectClick();
    // The whole window waits: the pause is what resets the board, and nothing may
    // reach the log while the line is down.
    std::this_thread::sleep_for(m_environment.resetPause);
    btnConnectClick();
}

void TForm1::BComPort1RxChar(TBComPort& Sender, int Count) {
    QByteArray bytes;
    Sender.ReadStr(bytes, Count);
    addEvent(lineText(bytes), true);
}
