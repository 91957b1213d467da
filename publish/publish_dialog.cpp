/*
 * Builds the form, fills it from the settings given and reads them back out of the widgets on
 * demand, so the widgets themselves hold the edited state. Changes to TLS or the CA choice pass
 * through showCaChoice, which decides what of the CA rows can be used. A connection test takes the
 * same settings() and password() that a caller reads, and its result comes back through the
 * finished signal of ConnectionCheck.
 */
#include "publish/publish_dialog.h"

#include "publish/connection_check.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSysInfo>
#include <QVBoxLayout>

namespace {

// Indexes into m_ca, so they must match the order in which createControls adds its two items.
constexpr int kSystemCa = 0;
constexpr int kFileCa = 1;

} // namespace

PublishDialog::PublishDialog(const PublishSettings& settings,
                             const std::optional<QString>& password, const QString& port,
                             QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Publish to MQTT"));
    m_check = new ConnectionCheck(this);
    // The widgets must exist before showSettings and the password line write into them.
    createControls(port);
    showSettings(settings);
    m_password->setText(password.value_or(QString()));
    // testConnection disables the button and this enables it again, whatever the outcome; without
    // a finished signal it would stay disabled.
    connect(m_check, &ConnectionCheck::finished, this, [this](bool, const QString& words) {
        m_testResult->setText(words);
        m_test->setEnabled(true);
    });
}

void PublishDialog::createControls(const QString& port) {
    auto* form = new QFormLayout;
    m_host = new QLineEdit(this);
    m_host->setPlaceholderText(QStringLiteral("broker.lab.example"));
    form->addRow(QStringLiteral("&Broker host:"), m_host);
    m_port = new QSpinBox(this);
    m_port->setRange(1, 65535);
    form->addRow(QStringLiteral("P&ort:"), m_port);
    m_tls = new QCheckBox(QStringLiteral("Use &TLS"), this);
    form->addRow(QString(), m_tls);
    // The port follows TLS while it is the usual one of the other.
    connect(m_tls, &QCheckBox::toggled, this, [this](bool tls) {
        // Ticking TLS with 1883 in the box turns it into 8883, and unticking turns it back; a port
        // such as 1884 matches neither and is left alone.
        if (m_port->value() == (tls ? PublishSettings::kPlainPort : PublishSettings::kTlsPort))
            m_port->setValue(tls ? PublishSettings::kTlsPort : PublishSettings::kPlainPort);
        showCaChoice();
    });

    m_ca = new QComboBox(this);
    m_ca->addItems({QStringLiteral("The system's"), QStringLiteral("From a CA file")});
    form->addRow(QStringLiteral("&CA certificates:"), m_ca);
    auto* caRow = new QHBoxLayout;
    m_caFile = new QLineEdit(this);
    m_caFile->setPlaceholderText(QStringLiteral("The lab's CA certificate (PEM)"));
    m_caBrowse = new QPushButton(QStringLiteral("Browse…"), this);
    caRow->addWidget(m_caFile);
    caRow->addWidget(m_caBrowse);
    form->addRow(QStringLiteral("CA &file:"), caRow);
    // Connected after addItems, which already selects the first item, and after the file row is
    // made, as showCaChoice uses its widgets.
    connect(m_ca, &QComboBox::currentIndexChanged, this, [this] { showCaChoice(); });
    connect(m_caBrowse, &QPushButton::clicked, this, [this] { chooseCaFile(); });

    m_user = new QLineEdit(this);
    form->addRow(QStringLiteral("&User name:"), m_user);
    m_password = new QLineEdit(this);
    m_password->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Pass&word:"), m_password);
    m_remember = new QCheckBox(QStringLiteral("&Remember it in the system's key store"), this);
    form->addRow(QString(), m_remember);

    // The defaults appear only as placeholders: the fields stay empty, settings() returns them
    // empty, and the default is worked out where it is used, for the port of that time.
    const QString host = QSysInfo::machineHostName();
    m_clientId = new QLineEdit(this);
    m_clientId->setPlaceholderText(defaultClientId(host, port));
    form->addRow(QStringLiteral("C&lient id:"), m_clientId);
    m_prefix = new QLineEdit(this);
    m_prefix->setPlaceholderText(defaultTopicPrefix(host, port));
    form->addRow(QStringLiteral("Topic &prefix:"), m_prefix);
    m_qos = new QComboBox(this);
    // The index of an item is the QoS itself, 0 or 1, so the order must stay.
    m_qos->addItems({QStringLiteral("0: at most once"), QStringLiteral("1: at least once")});
    form->addRow(QStringLiteral("&QoS:"), m_qos);
    m_publish = new QCheckBox(QStringLiteral("P&ublish"), this);
    form->addRow(QString(), m_publish);

    m_test = new QPushButton(QStringLiteral("Test Connection"), this);
    m_testResult = new QLabel(this);
    m_testResult->setWordWrap(true);
    m_testResult->setTextInteractionFlags(Qt::TextSelectableByMouse);
    connect(m_test, &QPushButton::clicked, this, [this] { testConnection(); });
    auto* testRow = new QHBoxLayout;
    testRow->addWidget(m_test, 0, Qt::AlignTop);
    testRow->addWidget(m_testResult, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(testRow);
    layout->addWidget(buttons);
}

void PublishDialog::showSettings(const PublishSettings& settings) {
    m_host->setText(settings.host);
    // TLS goes before the port, as its toggled handler may change the port. The other way round,
    // saved settings with TLS on port 1883 would come up with 8883.
    m_tls->setChecked(settings.tls);
    m_port->setValue(settings.port);
    m_ca->setCurrentIndex(settings.caFile.isEmpty() ? kSystemCa : kFileCa);
    m_caFile->setText(settings.caFile);
    m_user->setText(settings.user);
    m_remember->setChecked(settings.rememberPassword);
    m_clientId->setText(settings.clientId);
    m_prefix->setText(settings.topicPrefix);
    m_qos->setCurrentIndex(settings.qos);
    m_publish->setChecked(settings.enabled);
    // Called outright because setting a widget to the value it already has sends no signal, as
    // with TLS off and the system's certificates.
    showCaChoice();
}

PublishSettings PublishDialog::settings() const {
    PublishSettings settings;
    settings.enabled = m_publish->isChecked();
    settings.host = m_host->text().trimmed();
    settings.port = m_port->value();
    settings.tls = m_tls->isChecked();
    // A path left in the field counts only while the file choice is selected. TLS being off does
    // not clear it, so the path survives switching TLS off and on.
    settings.caFile = m_ca->currentIndex() == kFileCa ? m_caFile->text().trimmed() : QString();
    // Taken as typed, unlike the host, ids and path, which lose surrounding spaces.
    settings.user = m_user->text();
    settings.rememberPassword = m_remember->isChecked();
    settings.clientId = m_clientId->text().trimmed();
    settings.topicPrefix = m_prefix->text().trimmed();
    settings.qos = m_qos->currentIndex();
    return settings;
}

std::optional<QString> PublishDialog::password() const {
    if (m_password->text().isEmpty())
        return std::nullopt;
    return m_password->text();
}

// The choice needs TLS; the file field and its button need both TLS and the file choice.
void PublishDialog::showCaChoice() {
    m_ca->setEnabled(m_tls->isChecked());
    const bool file = m_tls->isChecked() && m_ca->currentIndex() == kFileCa;
    m_caFile->setEnabled(file);
    m_caBrowse->setEnabled(file);
}

void PublishDialog::chooseCaFile() {
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("CA Certificates"), m_caFile->text(),
        QStringLiteral("Certificates (*.pem *.crt *.cer);;All files (*)"));
    // Cancelling gives an empty path, which keeps the one already entered.
    if (!path.isEmpty())
        m_caFile->setText(path);
}

void PublishDialog::testConnection() {
    m_test->setEnabled(false);
    m_testResult->setText(QStringLiteral("Connecting to %1…").arg(brokerAddress(settings())));
    m_check->start(settings(), password());
}
