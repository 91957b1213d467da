#pragma once

#include <QString>

#include <functional>

class QWidget;

// The application's top-level error report: the one place where a failure of a handler
// becomes a message to the user.

// The application's title: the running executable's file name without its folder, cut
// before its first full stop, every character after the first in lower case.
QString applicationTitle(const QString& executablePath);

// The text as the report shows it: a full stop is added when the last character's code
// is above that of the full stop, so a text ending in a letter or a digit gets one.
QString withFullStop(const QString& text);

// Shows text in a modal box with the error icon and one OK button, titled with the
// application's title. Returns once the user has dismissed it.
void showErrorBox(QWidget* parent, const QString& text);

// Runs a handler and hands any failure that escapes it to the error box, so that no
// exception crosses the event loop. The program then goes on with the next event.
void runReportingErrors(QWidget* parent, const std::function<void()>& handler) noexcept;
