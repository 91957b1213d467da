#pragma once

#include <QString>

#include <windows.h>

// Every Win32 call the serial component makes, in one table, so that a test can make any
// of them fail as hardware or another program would: an emulator of Windows can't refuse
// an open for exclusivity, nor fail the line settings of a port it accepted, nor run out
// of events. GetLastError and SetLastError stay direct calls: they read and set the
// calling thread's own record of the last failure, which no device or system resource
// can fail, and a replaced call sets it as the system's would.
struct Win32SerialApi {
    decltype(&::CreateFileW) createFile = ::CreateFileW;
    decltype(&::CloseHandle) closeHandle = ::CloseHandle;
    decltype(&::SetupComm) setupComm = ::SetupComm;
    decltype(&::GetCommState) getCommState = ::GetCommState;
    decltype(&::SetCommState) setCommState = ::SetCommState;
    decltype(&::GetCommTimeouts) getCommTimeouts = ::GetCommTimeouts;
    decltype(&::SetCommTimeouts) setCommTimeouts = ::SetCommTimeouts;
    decltype(&::SetCommMask) setCommMask = ::SetCommMask;
    decltype(&::EscapeCommFunction) escapeCommFunction = ::EscapeCommFunction;
    decltype(&::PurgeComm) purgeComm = ::PurgeComm;
    decltype(&::ClearCommError) clearCommError = ::ClearCommError;
    decltype(&::ReadFile) readFile = ::ReadFile;
    decltype(&::WriteFile) writeFile = ::WriteFile;
    decltype(&::WaitCommEvent) waitCommEvent = ::WaitCommEvent;
    // The events that overlapped transfers and waits are told of their end by.
    decltype(&::CreateEventW) createEvent = ::CreateEventW;
    decltype(&::SetEvent) setEvent = ::SetEvent;
    decltype(&::ResetEvent) resetEvent = ::ResetEvent;
    decltype(&::WaitForSingleObject) waitForSingleObject = ::WaitForSingleObject;
    decltype(&::GetOverlappedResult) getOverlappedResult = ::GetOverlappedResult;
    decltype(&::CancelIoEx) cancelIoEx = ::CancelIoEx;
    decltype(&::RegOpenKeyExW) regOpenKey = ::RegOpenKeyExW;
    decltype(&::RegEnumValueW) regEnumValue = ::RegEnumValueW;
    decltype(&::RegCloseKey) regCloseKey = ::RegCloseKey;
};

// The table in use; tests replace entries and put the system's back afterwards.
Win32SerialApi& win32Serial();

// The device path a port name stands for: \\.\ and the name, so that COM10 and above
// open as well. The name is used exactly as given.
QString devicePath(const QString& portName);

// The user's text for a Win32 error code from opening a device.
QString openErrorText(DWORD error);
