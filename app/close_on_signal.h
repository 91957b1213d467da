#pragma once

class QWidget;

// Closes window through its own close path, then ends the event loop (a modal box's
// included), when the process is asked to end with SIGTERM, SIGINT or SIGHUP. Killed
// outright, the terminal would leave its port locked and set as it left it; closed, it
// releases the port and logs nothing more, as when the user closes the window. A command
// that is waiting for a stalled device (up to 100 ms a byte) ends at once as a failed write.
void closeOnEndSignals(QWidget& window);
