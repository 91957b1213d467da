/*
 * Joins the local connect time and the cleaned device name.
 */
#include "log/recording_name.h"

#include <QDateTime>

#include <algorithm>

QString recordingName(qint64 connectedAt, const QString& port) {
    // With no separator both searches give -1, so mid(0) keeps COM3 whole.
    const qsizetype slash = std::max(port.lastIndexOf(u'/'), port.lastIndexOf(u'\\'));
    QString device = port.mid(slash + 1);
    for (QChar& c : device)
        if (c.unicode() < 0x20 || QStringView(u"<>:\"|?*").contains(c))
            c = u'_';
    // The pattern in portOfName relies on this layout.
    return QDateTime::fromMSecsSinceEpoch(connectedAt).toString(u"yyyy-MM-ddTHH-mm-ss") + u'_' +
           device;
}
