/*
 * Sets the port's fields without opening it; ScaleLink's constructor runs this before any
 * connectTo.
 */
#include "link/line_settings.h"

#include "platform/com_port.h"

void configureLink(TBComPort& link) {
    link.BaudRate = 9600;
    link.ByteSize = TByteSize::bs8;
    link.Parity = TParity::paNone;
    link.StopBits = TStopBits::sb1;
    link.InBufSize = 2048;
    link.OutBufSize = 2048;
    link.SyncMethod = TSyncMethod::smThreadSync;
    // As in Win32 time-outs, -1 means no waiting only while both read totals below stay zero.
    link.Timeouts.ReadInterval = -1;
    link.Timeouts.ReadTotalMultiplier = 0;
    link.Timeouts.ReadTotalConstant = 0;
    // A two-byte frame, "t" and CR, gets 2 * 100 + 1000 = 1200 ms.
    link.Timeouts.WriteTotalMultiplier = 100;
    link.Timeouts.WriteTotalConstant = 1000;
}
