#include "link/serial_link.h"

#include "link/line_settings.h"
#include "link/line_text.h"

#include <thread>

ScaleLink::ScaleLink(std::chrono::milliseconds resetPause, QObject* parent)
    : QObject(parent)
    , m_resetPause(resetPause) {
    configureLink(m_port);
    m_port.OnRxChar = [this](TBComPort&, const QByteArray& bytes, qint64 receivedAt) {
        emit received(lineText(bytes), receivedAt);
    };
    m_port.onRxStopped = [this](TBComPort& port) {
        emit stopped(port.receiveError());
    };
}

ScaleLink::~ScaleLink() {
    // The port closes with the link; there is no one left to tell.
    m_port.OnRxChar = nullptr;
    m_port.onRxStopped = nullptr;
}

void ScaleLink::connectTo(const QString& portName, const Announce& announce) {
    m_port.SetPort(portName);
    m_port.Open();
    announce(m_port.Port());
    emit connected(m_port.Port());
    m_port.SetDTR(true);
}

void ScaleLink::close() {
    if (!m_port.isOpen())
        return;
    // A close that fails has released the port all the same: the line brings no more.
    struct TellStopped {
        ScaleLink& link;
        ~TellStopped() { emit link.stopped(QString()); }
    } tellStopped{*this};
    m_port.Close();
}

void ScaleLink::pauseForReset() const {
    std::this_thread::sleep_for(m_resetPause);
}

void ScaleLink::send(const QString& command) {
    const QByteArray frame = commandFrame(command);
    m_port.WriteStr(frame);
    emit commandSent(frame);
}

void ScaleLink::stopReceiving(const QString& why) {
    m_port.stopReceiving(why);
}
