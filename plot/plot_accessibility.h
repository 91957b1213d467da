#pragma once

// Makes the plot known to assistive technology as a chart whose name is the window's and
// whose description tells the latest weight, the times shown and the statistics line.
// Call once, before the plot is opened.
void installPlotAccessibility();
