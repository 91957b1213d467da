#pragma once

// Makes the log and the weight readout known to assistive technology: the readout
// reads as a label with its whole text, the log as a list whose rows read as their text.
// Call once, before the window is created.
void installAccessibility();
