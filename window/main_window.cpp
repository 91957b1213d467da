#include "window/main_window.h"

#include "link/serial_link.h"
#include "log/reading.h"
#include "platform/com_error.h"
#include "window/error_report.h"
#include "window/event_log_view.h"
#include "window/port_box.h"
#include "window/weight_readout.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace {

const QString kCaption = QStringLiteral("Arduino HX711 terminal");
const QString kPortBoxText = QStringLiteral("cbPort");
const QString kLogFull = QStringLiteral("Unable to insert a line");

// The design's faces, with stand-ins of similar width for machines that lack them.
QFont designFont(int pixelSize, bool bold) {
    QFont font;
    font.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Arimo"), QStringLiteral("DejaVu Sans Condensed")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, QRect place) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(place);
    button->setAutoDefault(false);
    return button;
}

// The rectangle that spans every screen.
QRect desktopRect() {
    QRect desktop;
    for (const QScreen* screen : QGuiApplication::screens())
        desktop |= screen->geometry();
    return desktop;
}

} // namespace

TForm1::TForm1(const WindowEnvironment& environment)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint)
    , m_environment(environment) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(kCaption);
    setFixedSize(319, 480);
    setFont(designFont(12, false));
    createControls();
    configureLink(BComPort1);
    BComPort1.OnRxChar = [this](TBComPort& sender, int count) {
        BComPort1RxChar(sender, count);
    };
    // The line stays open and the window Connected, but the reading shown is no longer
    // the scale's latest.
    BComPort1.onRxStopped = [this](TBComPort&) {
        Label1->setLive(false);
    };
    runReportingErrors(nullptr, [this] { FormCreate(); });
}

TForm1::~TForm1() {
    m_closing = true;
    BComPort1.OnRxChar = nullptr;
    BComPort1.onRxStopped = nullptr;
}

void TForm1::createControls() {
    btnConnect = makeButton(this, "btnConnect", QStringLiteral("Connect"), {173, 16, 66, 25});
    btnDisconnect =
        makeButton(this, "btnDisconnect", QStringLiteral("Disconnect"), {245, 16, 66, 25});

    Label1 = new WeightReadout(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(designFont(24, true));
    QPalette green = Label1->palette();
    green.setColor(QPalette::WindowText, QColor(0, 128, 0));
    Label1->setPalette(green);
    Label1->move(8, 71);
    Label1->setText(QStringLiteral("0.0 g"));

    // Created after the readout, so that the log covers a readout that grows into it.
    lbEvents = new EventLogView(this, m_environment.logCapacity);
    lbEvents->setObjectName(QStringLiteral("lbEvents"));
    lbEvents->setGeometry(6, 109, 305, 306);
    lbEvents->setAccessibleName(QStringLiteral("Log"));
    logMenu = new LogMenu(lbEvents, m_environment.chooseSaveFile);

    cbPort = new PortBox(this);
    cbPort->setObjectName(QStringLiteral("cbPort"));
    cbPort->setGeometry(8, 16, 159, 23);
    cbPort->setAccessibleName(QStringLiteral("Port"));
    cbPort->setEditText(kPortBoxText);
    cbPort->setListSource([this] { return listPorts(); });

    btnT = makeButton(this, "btnT", QStringLiteral("send \"t (tare)\""), {8, 421, 81, 25});
    btnC = makeButton(this, "btnC", QStringLiteral("send \"c (calibrate)\""), {95, 421, 106, 25});
    btnW = makeButton(this, "btnW", QStringLiteral("send \"s (work)\""), {207, 421, 106, 25});

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(8, 452, 193, 23);
    Edit1->setAccessibleName(QStringLiteral("Command"));

    btnSend = makeButton(this, "btnSend", QStringLiteral("send -->"), {207, 452, 66, 25});
    btnClear = makeButton(this, "btnClear", QStringLiteral("Clear  Log"), {221, 47, 90, 23});
    btnRecet = makeButton(this, "btnRecet", QStringLiteral("Reset Arduiono"), {8, 45, 97, 25});

    const QList<QWidget*> tabOrder{btnConnect, btnDisconnect, lbEvents, cbPort,   btnT,    btnC,
                                   btnW,       Edit1,         btnSend,  btnClear, btnRecet};
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
    // The controls cover the readout wherever it reaches them, as windows cover what is
    // drawn on theirs. The readout leaves those parts out, or a reading that grows under the
    // log and the buttons would have them all drawn again at every new reading.
    QRegion uncovered(rect());
    for (const QWidget* control : tabOrder)
        uncovered -= control->geometry();
    Label1->setMask(uncovered.translated(-Label1->pos()));
    btnConnect->setFocus(Qt::OtherFocusReason);

    onClick(btnConnect, &TForm1::btnConnectClick);
    onClick(btnDisconnect, &TForm1::btnDisconnectClick);
    onClick(btnRecet, &TForm1::btnRecetClick);
    onClick(btnClear, &TForm1::btnClearClick);
    onClick(btnT, &TForm1::btnTClick);
    onClick(btnC, &TForm1::btnCClick);
    onClick(btnW, &TForm1::btnWClick);
    onClick(btnSend, &TForm1::btnSendClick);
}

void TForm1::onClick(QPushButton* button, void (TForm1::*handler)()) {
    connect(button, &QPushButton::clicked, this,
            [this, handler] { runReportingErrors(this, [this, handler] { (this->*handler)(); }); });
}

QStringList TForm1::listPorts() const {
    QStringList ports;
    ListSerialPorts(ports, m_environment.portList);
    return ports;
}

void TForm1::FormCreate() {
    cbPort->replaceList(listPorts());
    if (cbPort->count() > 0)
        cbPort->setCurrentIndex(0);
}

void TForm1::AddEvent(const QString& text) {
    addEvent(text, false);
}

void TForm1::addEvent(const QString& text, bool received) {
    if (m_closing)
        return;
    const qsizetype nul = text.indexOf(QChar(0));
    const qint64 receivedAt = QDateTime::currentMSecsSinceEpoch();
    if (!lbEvents->append(QStringView(text).left(nul < 0 ? text.size() : nul), receivedAt))
        throw std::runtime_error(kLogFull.toStdString());
    lbEvents->scrollToRow(lbEvents->count() - 1);
    if (text.contains(QLatin1StringView(kWeightMarker))) {
        Label1->setText(text);
        Label1->setLive(received);
    }
}

void TForm1::btnClearClick() {
    lbEvents->clear();
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_placed) {
        m_placed = true;
        placeOnDesktop();
    }
}

void TForm1::placeOnDesktop() {
    const QRect desktop = desktopRect();
    const QSize outer = frameGeometry().size();
    move(std::max(desktop.left(), desktop.left() + desktop.width() / 2 - outer.width() / 2),
         std::max(desktop.top(), desktop.top() + desktop.height() / 2 - outer.height() / 2));
}

void TForm1::closeEvent(QCloseEvent* event) {
    // From here on the log takes nothing: what the device still sends is dropped.
    m_closing = true;
    try {
        BComPort1.Close();
    } catch (const EComPort&) {
        // The link releases the port even when it fails; the window is going.
    }
    event->accept();
}
