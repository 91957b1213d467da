#pragma once

// The terminal window's controls as the tests reach them, by their names, with the types
// that the tests press and read.

#include "window/event_log_view.h"
#include "window/form_controls.h"
#include "window/port_box.h"
#include "window/weight_readout.h"

#include <QLineEdit>
#include <QPushButton>

inline FormControls ui(const QWidget& form) {
    return controlsOf(form);
}
