// The reverb and chorus of a FluidSynth synthesizer, as the settings give them:
// each on or off, with a level in percent of FluidSynth's range (reverb level
// 0 to 1, chorus level 0 to 10). The defaults are FluidSynth's own.
#pragma once

typedef struct _fluid_synth_t fluid_synth_t;

struct TSynthEffects {
    static constexpr int MaxLevel = 100;
    bool Reverb = true;
    int ReverbLevel = 90; // FluidSynth's 0.9
    bool Chorus = true;
    int ChorusLevel = 20; // FluidSynth's 2.0

    // FluidSynth's group levels these percentages stand for.
    double ReverbGroupLevel() const { return ReverbLevel / 100.0; }
    double ChorusGroupLevel() const { return ChorusLevel / 10.0; }

    bool operator==(const TSynthEffects&) const = default;
};

// Switches Synth's reverb and chorus on or off and sets their levels; call on the thread that plays it.
void ApplySynthEffects(fluid_synth_t* Synth, const TSynthEffects& Effects);
