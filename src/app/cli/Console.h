// Standard error of the commands that run without a window: messages, one line
// each, and on a terminal a status line that each message clears first and the
// next status draws again.
#pragma once

#include <QString>

class TConsole {
public:
    // Whether standard error is a terminal, as the system tells.
    TConsole();
    // Lines after the first are indented, so that a message's own line breaks stay its.
    void Message(const QString& Text);
    // Replaces the status line; nothing when standard error is no terminal.
    void Status(const QString& Text);
    // The status line is erased, as the program ends.
    void ClearStatus();
    bool IsTerminal() const { return FTerminal; }

private:

    bool FTerminal;
    bool FStatusShown = false;
};
