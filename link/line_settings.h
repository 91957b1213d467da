#pragma once

class TBComPort;

// The line format and time-outs the scale is spoken to with: 9600 baud 8N1, 2 KiB
// queues, reads that never wait, writes given 100 ms a byte plus a second.
void configureLink(TBComPort& link);
