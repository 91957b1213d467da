/*
 * Fills a struct of control pointers by walking a tuple of references to its members and a list of
 * object names side by side.
 */
#include "window/form_controls.h"

#include "window/event_log_view.h"
#include "window/port_box.h"
#include "window/weight_readout.h"

#include <QLineEdit>
#include <QPushButton>

#include <tuple>

FormControls controlsOf(const QWidget& form) {
    FormControls controls;
    // The members and their names, in the same order.
    const auto members =
        std::tie(controls.btnConnect, controls.btnDisconnect, controls.lbEvents, controls.cbPort,
                 controls.btnT, controls.btnC, controls.btnW, controls.Edit1, controls.btnSend,
                 controls.btnClear, controls.btnRecet, controls.Label1);
    // The order matters: the assertion below compares only the lengths, so two swapped button
    // names would still compile and hand out the wrong buttons.
    static constexpr const char* kNames[] = {"btnConnect", "btnDisconnect", "lbEvents", "cbPort",
                                             "btnT",       "btnC",          "btnW",     "Edit1",
                                             "btnSend",    "btnClear",      "btnRecet", "Label1"};
    static_assert(std::size(kNames) == std::tuple_size_v<decltype(members)>);
    std::size_t next = 0;
    // The comma fold runs left to right, which keeps next in step with the members; findChild
    // gives null when no child has both the name and the member's type.
    std::apply(
        [&](auto*&... control) {
            ((control = form.findChild<std::remove_reference_t<decltype(*control)>*>(
                  QString::fromLatin1(kNames[next++]))),
             ...);
        },
        members);
    return controls;
}
