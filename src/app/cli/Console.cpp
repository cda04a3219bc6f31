/*
 * Messages go to standard error one per line, each first erasing any status line shown; a status
 * is drawn only on a terminal, so redirected output holds the messages alone.
 */
#include "cli/Console.h"

#include <cstdio>
#include <unistd.h>

TConsole::TConsole() : FTerminal(::isatty(STDERR_FILENO) == 1) {}

void TConsole::Message(const QString& Text)
{
    ClearStatus();
    QString Lines = Text;
    // Windows line ends become plain ones first, so "a\r\nb" prints as "a", then "  b".
    Lines.replace("\r\n", "\n").replace("\n", "\n  ");
    std::fprintf(stderr, "%s\n", Lines.toLocal8Bit().constData());
    std::fflush(stderr);
}

void TConsole::Status(const QString& Text)
{
    if (!FTerminal)
        return;
    ClearStatus();
    std::fprintf(stderr, "%s", Text.toLocal8Bit().constData());
    std::fflush(stderr);
    FStatusShown = true;
}

// The cursor back to the line's start and the line erased.
void TConsole::ClearStatus()
{
    if (FStatusShown)
        std::fprintf(stderr, "\r\033[K");
    FStatusShown = false;
}
