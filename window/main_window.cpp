#include "window/main_window.h"

#include "log/reading.h"
#include "platform/com_error.h"
#include "window/error_report.h"
#include "window/event_log_view.h"
#include "window/log_menu.h"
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
    // Sized in pixels, not points, because the controls sit in fixed pixel rectangles that do not
    // grow with the screen's resolution setting.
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
    // Starts as a null rectangle, which adds nothing to a union; with no screens it stays null,
    // with left and top 0 and no width or height.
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
    , m_environment(environment)
    , m_log(new EventLog(environment.logCapacity, this))
    , m_link(new ScaleLink(environment.resetPause, this)) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(kCaption);
    setFixedSize(319, 480);
    setFont(designFont(12, false));
    m_link->setObjectName(QStringLiteral("BComPort1"));
    createControls();
    connect(m_link, &ScaleLink::received, this, &TForm1::BComPort1RxChar);
    // Closed, hung up or failed: the reading shown is no longer the scale's latest, though
    // a line that failed stays open and the window Connected.
    connect(m_link, &ScaleLink::stopped, this, [this] { m_ui.Label1->setLive(false); });
    runReportingErrors(nullptr, [this] { FormCreate(); });
}

TForm1::~TForm1() {
    m_closing = true;
    // The line closes with the window's children, after this window has gone.
    m_link->disconnect(this);
    // What shows the log (its view, the plot) goes before the log it shows.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

void TForm1::createControls() {
    m_ui.btnConnect = makeButton(this, "btnConnect", QStringLiteral("Connect"), {173, 16, 66, 25});
    m_ui.btnDisconnect =
        makeButton(this, "btnDisconnect", QStringLiteral("Disconnect"), {245, 16, 66, 25});

    m_ui.Label1 = new WeightReadout(this);
    m_ui.Label1->setObjectName(QStringLiteral("Label1"));
    m_ui.Label1->setFont(designFont(24, true));
    QPalette green = m_ui.Label1->palette();
    green.setColor(QPalette::WindowText, QColor(0, 128, 0));
    m_ui.Label1->setPalette(green);
    m_ui.Label1->move(8, 71);
    m_ui.Label1->setText(QStringLiteral("0.0 g"));

    // Created after the readout, so that the log covers a readout that grows into it.
    m_ui.lbEvents = new EventLogView(m_log, this);
    m_ui.lbEvents->setObjectName(QStringLiteral("lbEvents"));
    m_ui.lbEvents->setGeometry(6, 109, 305, 306);
    m_ui.lbEvents->setAccessibleName(QStringLiteral("Log"));
    m_logMenu = new LogMenu(m_log, m_ui.lbEvents, m_environment.chooseSaveFile);

    m_ui.cbPort = new PortBox(this);
    m_ui.cbPort->setObjectName(QStringLiteral("cbPort"));
    m_ui.cbPort->setGeometry(8, 16, 159, 23);
    m_ui.cbPort->setAccessibleName(QStringLiteral("Port"));
    m_ui.cbPort->setEditText(kPortBoxText);
    m_ui.cbPort->setListSource([this] { return listPorts(); });

    m_ui.btnT = makeButton(this, "btnT", QStringLiteral("send \"t (tare)\""), {8, 421, 81, 25});
    m_ui.btnC =
        makeButton(this, "btnC", QStringLiteral("send \"c (calibrate)\""), {95, 421, 106, 25});
    m_ui.btnW = makeButton(this, "btnW", QStringLiteral("send \"s (work)\""), {207, 421, 106, 25});

    m_ui.Edit1 = new QLineEdit(this);
    m_ui.Edit1->setObjectName(QStringLiteral("Edit1"));
    m_ui.Edit1->setGeometry(8, 452, 193, 23);
    m_ui.Edit1->setAccessibleName(QStringLiteral("Command"));

    m_ui.btnSend = makeButton(this, "btnSend", QStringLiteral("send -->"), {207, 452, 66, 25});
    m_ui.btnClear = makeButton(this, "btnClear", QStringLiteral("Clear  Log"), {221, 47, 90, 23});
    m_ui.btnRecet = makeButton(this, "btnRecet", QStringLiteral("Reset Arduiono"), {8, 45, 97, 25});

    const QList<QWidget*> tabOrder{m_ui.btnConnect, m_ui.btnDisconnect, m_ui.lbEvents, m_ui.cbPort,
                                   m_ui.btnT,       m_ui.btnC,          m_ui.btnW,     m_ui.Edit1,
                                   m_ui.btnSend,    m_ui.btnClear,      m_ui.btnRecet};
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
    // The controls cover the readout wherever it reaches them, as windows cover what is
    // drawn on theirs. The readout leaves those parts out, or a reading that grows under the
    // log and the buttons would have them all drawn again at every new reading.
    QRegion uncovered(rect());
    for (const QWidget* control : tabOrder)
        uncovered -= control->geometry();
    m_ui.Label1->setMask(uncovered.translated(-m_ui.Label1->pos()));
    m_ui.btnConnect->setFocus(Qt::OtherFocusReason);

    onClick(m_ui.btnConnect, &TForm1::btnConnectClick);
    onClick(m_ui.btnDisconnect, &TForm1::btnDisconnectClick);
    onClick(m_ui.btnRecet, &TForm1::btnRecetClick);
    onClick(m_ui.btnClear, &TForm1::btnClearClick);
    onClick(m_ui.btnT, &TForm1::btnTClick);
    onClick(m_ui.btnC, &TForm1::btnCClick);
    onClick(m_ui.btnW, &TForm1::btnWClick);
    onClick(m_ui.btnSend, &TForm1::btnSendClick);
}

void TForm1::onClick(QPushButton* button, void (TForm1::*handler)()) {
    // The handler runs inside the error report because an exception must not escape from a slot
    // into Qt's event loop. With this as context, the connection ends with the window.
    connect(button, &QPushButton::clicked, this,
            [this, handler] { runReportingErrors(this, [this, handler] { (this->*handler)(); }); });
}

QStringList TForm1::listPorts() const {
    QStringList ports;
    ListSerialPorts(ports, m_environment.portList);
    return ports;
}

void TForm1::FormCreate() {
    m_ui.cbPort->replaceList(listPorts());
    if (m_ui.cbPort->count() > 0)
        m_ui.cbPort->setCurrentIndex(0);
}

void TForm1::AddEvent(const QString& text, EntryKind kind, qint64 receivedAt, const QString& port) {
    if (m_closing)
        return;
    const qsizetype nul = text.indexOf(QChar(0));
    if (!m_log->append(QStringView(text).left(nul < 0 ? text.size() : nul), receivedAt, kind, port))
        throw std::runtime_error(kLogFull.toStdString());
    m_ui.lbEvents->scrollToRow(m_log->size() - 1);
    if (text.contains(QLatin1StringView(kWeightMarker))) {
        m_ui.Label1->setText(readingToShow(text));
        m_ui.Label1->setLive(kind == EntryKind::Received);
    }
}

void TForm1::btnClearClick() {
    m_log->clear();
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A window can be shown more than once; placing it just the first time keeps it where the user
    // has moved it since.
    if (!m_placed) {
        m_placed = true;
        placeOnDesktop();
    }
}

void TForm1::placeOnDesktop() {
    const QRect desktop = desktopRect();
    const QSize outer = frameGeometry().size();
    // Centres on all screens taken together: two of 1920 by 1080 side by side put a 319 by 480
    // frame at 1920 - 159 = 1761 and 540 - 240 = 300. The max keeps the title bar reachable when
    // the frame is larger than the desktop: a width of 300 would give -9, and 0 is used.
    move(std::max(desktop.left(), desktop.left() + desktop.width() / 2 - outer.width() / 2),
         std::max(desktop.top(), desktop.top() + desktop.height() / 2 - outer.height() / 2));
}

void TForm1::closeEvent(QCloseEvent* event) {
    // From here on the log takes nothing: what the device still sends is dropped.
    m_closing = true;
    try {
        m_link->close();
    } catch (const EComPort&) {
        // The link releases the port even when it fails; the window is going.
    }
    event->accept();
}
