#include "serial_link.h"

#include <QStringDecoder>
#include <QStringEncoder>

// Each piece stands alone: a sequence cut short at its end is a malformed byte like
// any other, never held back for a next piece that may not come.
constexpr auto kEachPieceAlone = QStringConverter::Flag::Stateless;

QString lineText(const QByteArray& bytes) {
    QStringDecoder decode(QStringDecoder::System, kEachPieceAlone);
    return decode(bytes);
}

QByteArray commandFrame(const QString& command) {
    QStringEncoder encode(QStringEncoder::System, kEachPieceAlone);
    return QByteArray(encode(command)) + '\r';
}
