#pragma once

// What the window tests share: a window that sees no port of the machine's own, a
// catcher for the error boxes it shows, and a look at the readout's green.

#include "window/event_log_view.h"
#include "window/main_window.h"
#include "window/port_box.h"
#include "window/weight_readout.h"

#include "tests/support/own_port_list.h"

#include <QApplication>
#include <QDateTime>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

// Every error box that opens, as the user saw it; each is dismissed with OK as soon as
// its own loop runs. It watches for boxes being shown, so it wakes for nothing else.
class ErrorBoxes : public QObject {
public:
    struct Seen {
        QString title;
        QString text;
        QMessageBox::Icon icon;
        QStringList buttons;
        bool windowShown;
    };

    ErrorBoxes() { qApp->installEventFilter(this); }
    ~ErrorBoxes() override { qApp->removeEventFilter(this); }

    QList<Seen> seen;
    QStringList texts() const {
        QStringList all;
        for (const Seen& box : seen)
            all.append(box.text);
        return all;
    }
    // Runs while a box is open, before it is dismissed.
    std::function<void()> whileOpen;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && qobject_cast<QMessageBox*>(watched))
            QMetaObject::invokeMethod(this, &ErrorBoxes::dismissOpenBoxes, Qt::QueuedConnection);
        return false;
    }

private:
    void dismissOpenBoxes() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box || !box->isVisible())
                continue;
            QStringList buttons;
            for (QAbstractButton* button : box->buttons())
                buttons.append(button->text());
            bool windowShown = false;
            for (QWidget* other : QApplication::topLevelWidgets())
                windowShown |= qobject_cast<TForm1*>(other) && other->isVisible();
            seen.append({box->windowTitle(), box->text(), box->icon(), buttons, windowShown});
            if (whileOpen)
                whileOpen();
            box->button(QMessageBox::Ok)->click();
        }
    }
};

// A window of the test's own: its port list comes from an empty folder, so no name of the
// machine's own serial ports is ever in the port box.
struct TestWindow {
    explicit TestWindow(WindowEnvironment environment = {})
        : window(withOwnPorts(environment, noPorts)) {}

    static WindowEnvironment withOwnPorts(WindowEnvironment environment,
                                          const QTemporaryDir& folder) {
        if (environment.portList == kSystemPortList)
            environment.portList = ownPortList(folder);
        return environment;
    }

    QTemporaryDir noPorts;
    TForm1 window;
};

// The device's text as the window's receive handler takes it, received now.
inline void receive(TForm1& form, const QString& text) {
    form.BComPort1RxChar(text, QDateTime::currentMSecsSinceEpoch());
}

// Whether the area of a drawn image shows any of the readout's green.
inline bool showsGreen(const QImage& image, const QRect& area) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.green() > pixel.red() + 50 && pixel.green() > pixel.blue() + 50)
                return true;
        }
    return false;
}

inline bool isDrawnGreen(WeightReadout& readout) {
    const QImage image = readout.grab().toImage();
    return showsGreen(image, image.rect());
}
