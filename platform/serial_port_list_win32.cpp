/*
 * Lists port names from the values of a registry key: the prefix of the source picks the root, the
 * rest is opened beneath it, and the data of each value gives one name. Registry calls go through
 * the table of win32Serial(), OpenKey holds the opened key until return or throw, and names gather
 * in a local list so that a failed read leaves the caller's untouched.
 */
#include "platform/serial_port_list.h"

#include "platform/com_error.h"
#include "platform/private/win32_serial_api.h"

#include <array>
#include <vector>

#include <windows.h>

namespace {

[[noreturn]] void fail(const QString& source, LONG error) {
    throw EComPort(ComText::portListUnreadable,
                   source + QStringLiteral(": ") + qt_error_string(static_cast<int>(error)));
}

struct Root {
    const char* name;
    HKEY key;
};

// Each name ends in its backslash, so only a whole root name matches and what follows it is
// already a path relative to that root.
const std::array kRoots{Root{"HKEY_LOCAL_MACHINE\\", HKEY_LOCAL_MACHINE},
                        Root{"HKEY_CURRENT_USER\\", HKEY_CURRENT_USER}};

// Closes the key when the listing ends, however it ends.
class OpenKey {
public:
    explicit OpenKey(HKEY key)
        : m_key(key) {}
    // A copy would close the same key a second time.
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;
    ~OpenKey() { win32Serial().regCloseKey(m_key); }
    HKEY get() const { return m_key; }

private:
    HKEY m_key;
};

// A value's name and data are at most this long, in characters, in the registry itself.
constexpr DWORD kLongestName = 16383;
constexpr DWORD kLongestData = 32767;

} // namespace

const QString kSystemPortList =
    QStringLiteral("HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM");

void ListSerialPorts(QStringList& list, const QString& source) {
    const Win32SerialApi& api = win32Serial();
    HKEY root = nullptr;
    QString path;
    for (const Root& candidate : kRoots) {
        if (source.startsWith(QLatin1String(candidate.name), Qt::CaseInsensitive)) {
            root = candidate.key;
            path = source.mid(qsizetype(qstrlen(candidate.name)));
        }
    }
    if (!root)
        fail(source, ERROR_BAD_PATHNAME);

    HKEY opened = nullptr;
    const LONG status =
        api.regOpenKey(root, reinterpret_cast<LPCWSTR>(path.utf16()), 0, KEY_QUERY_VALUE, &opened);
    if (status == ERROR_FILE_NOT_FOUND) {
        list.clear();
        return;
    }
    if (status != ERROR_SUCCESS)
        fail(source, status);
    // Taken over only once the open has succeeded, so the destructor never closes a key that was
    // not opened.
    const OpenKey key(opened);

    QStringList names;
    std::vector<wchar_t> name(kLongestName + 1);
    std::vector<wchar_t> data(kLongestData + 1);
    for (DWORD index = 0;; ++index) {
        // The call overwrites both lengths with what it read, so they are set again for each
        // value. The name's counts characters with room for the NUL, the data's counts bytes.
        DWORD nameLength = kLongestName + 1;
        DWORD type = 0;
        DWORD dataBytes = kLongestData * sizeof(wchar_t);
        const LONG read = api.regEnumValue(key.get(), index, name.data(), &nameLength, nullptr,
                                           &type, reinterpret_cast<BYTE*>(data.data()), &dataBytes);
        if (read == ERROR_NO_MORE_ITEMS)
            break;
        if (read != ERROR_SUCCESS)
            fail(source, read);
        if (type != REG_SZ)
            fail(source, ERROR_INVALID_DATA);
        // The data may or may not end in a NUL; the name is what comes before one.
        QString port = QString::fromWCharArray(data.data(), dataBytes / sizeof(wchar_t));
        // COM3 stored with its NUL takes 10 bytes, so 5 characters; the NUL at index 4 cuts the
        // name to 4.
        port.truncate(port.indexOf(QChar(0)) < 0 ? port.size() : port.indexOf(QChar(0)));
        names.append(port);
    }
    sortPortNames(names);
    list = names;
}
