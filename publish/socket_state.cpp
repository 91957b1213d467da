/*
 * Makes a clause of a sentence, trimming first so that the full stop is last.
 */
#include "publish/socket_state.h"

QString asClause(QString words) {
    words = words.trimmed();
    if (words.endsWith(u'.'))
        words.chop(1);
    if (!words.isEmpty())
        words[0] = words[0].toLower();
    return words;
}
