#include "serial_link.h"

#include <QStringDecoder>
#include <QStringEncoder>

QString lineText(const QByteArray& bytes) {
    QStringDecoder decode(QStringDecoder::System);
    return decode(bytes);
}

QByteArray commandFrame(const QString& command) {
    QStringEncoder encode(QStringEncoder::System);
    return QByteArray(encode(command)) + '\r';
}
