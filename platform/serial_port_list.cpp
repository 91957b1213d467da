/*
 * Orders port names in place for both platforms' listings; names that compare equal, such as com3
 * and COM3, keep their incoming order.
 */
#include "platform/serial_port_list.h"

#include <QCollator>

#include <algorithm>

void sortPortNames(QStringList& names) {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(names.begin(), names.end(), [&](const QString& a, const QString& b) {
        return collator.compare(a, b) < 0;
    });
}
