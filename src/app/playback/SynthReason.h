// Why the built-in synthesizer failed to open, in a Polish sentence the user
// understands, from the kind of failure and the engine's technical (English)
// reason; the technical reason itself goes only to the log.
#pragma once

#include "platform/SoundFontLoad.h"

#include <QString>

// SoundFont is the sound font tried; an empty file is told as such.
QString SynthReason(TSynthFailure Kind, const QString& Technical, const QString& SoundFont);
