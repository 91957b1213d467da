#pragma once

#include <windows.h>

// Every Win32 call the serial component makes, in one table, so that a test can make any
// of them fail as hardware or another program would: an emulator of Windows can't refuse
// an open for exclusivity, nor fail the line settings of a port it accepted.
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
    decltype(&::RegOpenKeyExW) regOpenKey = ::RegOpenKeyExW;
    decltype(&::RegEnumValueW) regEnumValue = ::RegEnumValueW;
};

// The table in use; tests replace entries and put the system's back afterwards.
Win32SerialApi& win32Serial();
