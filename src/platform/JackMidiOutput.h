// A MIDI output port of the program's JACK client. Sends never wait: they go into a ring
// buffer that JACK's process callback empties, and a full buffer drops the message.
// Long messages go out whole when they fit in one JACK event, else in consecutive pieces.
#pragma once

#include "JackClient.h"
#include "MidiDeviceLayer.h"

#include <cstdint>
#include <memory>
#include <string>

// Each message leaves one JACK period after it was sent, at the frame of that time:
// a constant latency instead of a jitter of up to one period.
// The frame of the cycle that starts at CycleStartUs (the next at NextCycleUs, Frames
// frames long) at which a message sent at SentUs goes out, LeadUs (the nominal period,
// the lead the messages handed ahead are given) after it was sent; Frames or more when
// its time falls in a later cycle. The lead is not the cycle's measured length, which
// stretches while the server runs late: a message sent at once would then pass the
// messages handed ahead just after it.
uint32_t ScheduledFrame(uint64_t SentUs, uint64_t LeadUs, uint64_t CycleStartUs, uint64_t NextCycleUs, uint32_t Frames);

// Connects a new output port of Client, named Role, to TargetPort; nullptr when it cannot.
std::unique_ptr<TMidiOutputDevice> OpenJackMidiOutput(std::shared_ptr<TJackClient> Client, const std::string& Role,
    const std::string& TargetPort, TMidiNotify Notify, uintptr_t Instance);
