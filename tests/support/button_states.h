#pragma once

// Which of the buttons that follow the link's state are enabled, as the user sees them.

#include "tests/support/form_controls.h"
#include "window/main_window.h"
#include "window/port_box.h"

#include <QPushButton>

struct ButtonStates {
    bool connect;
    bool port;
    bool disconnect;
    bool operator==(const ButtonStates&) const = default;
};

inline ButtonStates buttonStates(TForm1& form) {
    return {ui(form).btnConnect->isEnabled(), ui(form).cbPort->isEnabled(),
            ui(form).btnDisconnect->isEnabled()};
}

inline const ButtonStates kStart{true, true, true};
inline const ButtonStates kConnected{false, false, true};
inline const ButtonStates kDisconnected{true, true, false};
