#pragma once

#include <QString>

#include <memory>

class PasswordStore;
class TForm1;

// Where the publisher keeps what it remembers. Tests give their own.
struct PublishEnvironment {
    // The settings file; empty for the terminal's own settings of the user.
    QString settingsFile;
    // The key store of the password; none for the system's.
    std::shared_ptr<PasswordStore> passwords;
};

// Gives the terminal's log menu its section on MQTT: "Publish to MQTT…", which opens the
// settings, and under it the publisher's state in words. Starts publishing at once when
// the settings say so, with the password from the key store where it is remembered. A
// login or certificate the broker refuses is told once in an error box with the broker's
// reason. While a plot is open, the published stable sign takes the tolerance set in it.
void addPublishCommands(TForm1& window, PublishEnvironment environment = {});
