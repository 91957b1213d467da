// The commands the scale obeys, each sent as its text and a CR.

#include "link/serial_link.h"
#include "window/main_window.h"

#include <QLineEdit>

void TForm1::btnTClick() {
    BComPort1.WriteStr(commandFrame(QStringLiteral("t")));
}

void TForm1::btnCClick() {
    BComPort1.WriteStr(commandFrame(QStringLiteral("c")));
}

void TForm1::btnWClick() {
    BComPort1.WriteStr(commandFrame(QStringLiteral("s")));
}

void TForm1::btnSendClick() {
    const QString typed = Edit1->text();
    if (typed.isEmpty())
        return;
    BComPort1.WriteStr(commandFrame(typed));
    Edit1->clear();
}
