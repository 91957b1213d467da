/*
 * Builds one call table at first use and shares it by reference, so a replaced entry reaches every
 * caller.
 */
#include "platform/private/win32_serial_api.h"

Win32SerialApi& win32Serial() {
    static Win32SerialApi api;
    return api;
}
