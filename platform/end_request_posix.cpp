/*
 * Keeps one descriptor for the whole program, set through the returned reference.
 */
#include "platform/end_request.h"

int& endRequestDescriptor() {
    static int descriptor = -1;
    return descriptor;
}
