#pragma once

#include "publish/publish_settings.h"

#include <QDialog>

#include <optional>

class ConnectionCheck;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// The dialog "Publish to MQTT": the broker's host and port, TLS with the CA certificates
// (the system's, or a file of a lab's own CA), the login, the client id and topic prefix
// (empty for the defaults, which it shows), the QoS, whether to publish, and "Test
// Connection", which tries the settings as they stand and says what happened. It only
// edits: what OK does with the settings is the caller's.
class PublishDialog : public QDialog {
    Q_OBJECT
public:
    // The dialog over settings and the password in use; port is the serial port the
    // default topics would name.
    PublishDialog(const PublishSettings& settings, const std::optional<QString>& password,
                  const QString& port, QWidget* parent = nullptr);

    PublishSettings settings() const;
    // The password typed, or none when the field is empty.
    std::optional<QString> password() const;

    // The controls, for the tests.
    QLineEdit* hostEdit() const { return m_host; }
    QSpinBox* portBox() const { return m_port; }
    QCheckBox* tlsBox() const { return m_tls; }
    QLineEdit* userEdit() const { return m_user; }
    QLineEdit* passwordEdit() const { return m_password; }
    QCheckBox* rememberBox() const { return m_remember; }
    QCheckBox* publishBox() const { return m_publish; }
    QPushButton* testButton() const { return m_test; }
    QLabel* testResult() const { return m_testResult; }

private:
    void createControls(const QString& port);
    void showSettings(const PublishSettings& settings);
    void showCaChoice();
    void chooseCaFile();
    void testConnection();

    QLineEdit* m_host = nullptr;
    QSpinBox* m_port = nullptr;
    QCheckBox* m_tls = nullptr;
    QComboBox* m_ca = nullptr;
    QLineEdit* m_caFile = nullptr;
    QPushButton* m_caBrowse = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QCheckBox* m_remember = nullptr;
    QLineEdit* m_clientId = nullptr;
    QLineEdit* m_prefix = nullptr;
    QComboBox* m_qos = nullptr;
    QCheckBox* m_publish = nullptr;
    QPushButton* m_test = nullptr;
    QLabel* m_testResult = nullptr;
    ConnectionCheck* m_check = nullptr;
};
