#pragma once

#include <QString>

#include <stdexcept>

// The serial link's error: a text for the user and, beside it, the system's own reason
// (the errno text) for diagnostics. The user's text never carries the reason.
class EComPort : public std::runtime_error {
public:
    explicit EComPort(const QString& text, const QString& reason = {})
        : std::runtime_error(text.toStdString())
        , m_text(text)
        , m_reason(reason) {}

    const QString& text() const { return m_text; }
    const QString& reason() const { return m_reason; }

private:
    QString m_text;
    QString m_reason;
};

// The texts the user sees, one per failure the serial link can report.
namespace ComText {
inline const QString noSuchPort = QStringLiteral("Попытка открыть несуществующий COM-порт");
inline const QString portBusy = QStringLiteral("Порт занят другой программой");
inline const QString noAccess = QStringLiteral(
    "Нет прав доступа к порту; обычно помогает добавить пользователя в группу dialout");
inline const QString setupComm = QStringLiteral("Ошибка функции SetupComm");
inline const QString setCommState = QStringLiteral("Ошибка функции SetCommState");
inline const QString setCommTimeouts = QStringLiteral("Ошибка функции SetCommTimeouts");
inline const QString setCommMask = QStringLiteral("Ошибка функции SetCommMask");
inline const QString escapeCommFunction = QStringLiteral("Ошибка функции EscapeCommFunction");
inline const QString purgeComm = QStringLiteral("Ошибка функции PurgeComm");
inline const QString writeFailed = QStringLiteral("Ошибка записи в порт");
inline const QString propertyWhileOpen = QStringLiteral("Нельзя менять свойство, пока порт открыт");
inline const QString portListUnreadable = QStringLiteral("Ошибка обращения к системному реестру");
} // namespace ComText
