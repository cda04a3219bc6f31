/*
 * Routes each track of a song to an output port of its own. Activating with song data present
 * creates one entry per track, owned as a component, each with a port it owns. Deactivating, or
 * changing the data, deletes them. While active, a change of data rebuilds the entries for the new
 * song. Port events move a track's port only when song ports are on, and RewindCursors moves it
 * back.
 */
#include "cmpTrackOutputs.h"

#include "SongPorts.h"

namespace {

// Numbers at or beyond SongPortCount fall back to song port 0.
int32_t SongPortIdOf(int32_t Number) { return SongPortId(Number < SongPortCount ? Number : 0); }

} // namespace

TTrackOutputs::~TTrackOutputs()
{
    BeginDestruction();
    SetActive(false);
}

TTrackOutput* TTrackOutputs::Items(int32_t Index) const
{
    if (Index < 0 || Index >= Count())
        return nullptr;
    return FItems[static_cast<size_t>(Index)];
}

void TTrackOutputs::SetMidiData(TMidiData* Value)
{
    if (Value == FMidiData)
        return;
    // A change of song deletes the old song's entries first. Only a routing that was active and
    // gets non-null data is rebuilt, so setting null leaves it inactive.
    const bool WasActive = FActive;
    SetActive(false);
    FMidiData = Value;
    if (Value != nullptr && WasActive)
        SetActive(true);
}

void TTrackOutputs::SetActive(bool Value)
{
    if (Value == FActive)
        return;
    FActive = Value;
    // Turning active without data creates nothing, but the routing still counts as active.
    if (Value && FMidiData != nullptr)
        CreateOutputs();
    else
        ClearOutputs();
}

void TTrackOutputs::CreateOutputs()
{
    for (int32_t I = 0; I < FMidiData->TrackCount(); ++I) {
        auto* Entry = new TTrackOutput(this);
        FItems.push_back(Entry);
        Entry->Track = FMidiData->Tracks(I);
        Entry->Cursor = 0;
        Entry->FirstPortId = FSongPorts ? SongPortIdOf(InitialPortNumber(*Entry->Track)) : FDefaultOutputPort;
        Entry->Port = new TMidiOutputPort(Entry);
        // A track port hands system-exclusive data straight on and never holds a
        // buffer, so its destruction need not wait for any.
        Entry->Port->SetSysexLatency(0);
        Entry->Port->SetPortId(Entry->FirstPortId);
        Entry->Port->SetActive(true);
    }
}

void TTrackOutputs::ClearOutputs()
{
    while (!FItems.empty()) {
        TTrackOutput* First = FItems.front();
        // Each entry leaves the list before it is deleted, so the list never holds an entry that
        // is being destroyed.
        FItems.erase(FItems.begin());
        delete First;
    }
}

void TTrackOutputs::AllNotesOff()
{
    // Only active ports are silenced. Controllers are reset on every port.
    for (TTrackOutput* Entry : FItems)
        if (Entry->Port->Active())
            Entry->Port->AllNotesOff();
}

void TTrackOutputs::ResetControllers()
{
    for (TTrackOutput* Entry : FItems)
        Entry->Port->ResetControllers();
}

void TTrackOutputs::RewindCursors()
{
    for (TTrackOutput* Entry : FItems) {
        Entry->Cursor = 0;
        // Also undoes the moves that FollowPortEvent made while the track played.
        Entry->Port->MoveTo(Entry->FirstPortId);
    }
}

void TTrackOutputs::FollowPortEvent(TTrackOutput& Entry, int32_t Number) const
{
    if (FSongPorts)
        Entry.Port->MoveTo(SongPortIdOf(Number));
}

void TTrackOutputs::SendInitialPatches()
{
    for (TTrackOutput* Entry : FItems)
        Entry->Port->SetPatch(Entry->Track->Patch(), Entry->Track->Channel());
}
