#include "playback/PlayerError.h"

#include "support/TeskUtils.h"

void ShowPlayerError(const TPlayerError& Error) { MsgBox(Error.Lines, Error.Caption, mbIconError); }

void ShowPlayerErrors(const TPlayerErrors& Errors)
{
    for (const TPlayerError& Error : Errors)
        ShowPlayerError(Error);
}

void LogPlayerError(const TPlayerError& Error) { AddToLog(Error.Lines.join("\r\n")); }
