/*
 * Hands TSynthEffects to FluidSynth, switching reverb and chorus and setting their levels for
 * every effects group (-1).
 */
#include "SynthEffects.h"

#include <fluidsynth.h>

void ApplySynthEffects(fluid_synth_t* Synth, const TSynthEffects& Effects)
{
    fluid_synth_reverb_on(Synth, -1, Effects.Reverb ? 1 : 0);
    fluid_synth_chorus_on(Synth, -1, Effects.Chorus ? 1 : 0);
    fluid_synth_set_reverb_group_level(Synth, -1, Effects.ReverbGroupLevel());
    fluid_synth_set_chorus_group_level(Synth, -1, Effects.ChorusGroupLevel());
}
