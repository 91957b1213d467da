#include "link/line_text.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>

// Each piece stands alone: a sequence cut short at its end is a malformed byte like
// any other, never held back for a next piece that may not come.
constexpr auto kEachPieceAlone = QStringConverter::Flag::Stateless;

// A NUL is U+0000 in every code page, but the Windows converter drops it; so the runs
// between NULs are converted and the NULs put back between them.
QString lineText(const QByteArray& bytes) {
    QStringDecoder decode(QStringDecoder::System, kEachPieceAlone);
    if (!bytes.contains('\0'))
        return decode(bytes);
    QStringList runs;
    for (const QByteArray& run : bytes.split('\0'))
        runs.append(decode(run));
    return runs.join(QChar(0));
}

QByteArray commandFrame(const QString& command) {
    QStringEncoder encode(QStringEncoder::System, kEachPieceAlone);
    return QByteArray(encode(command)) + '\r';
}
