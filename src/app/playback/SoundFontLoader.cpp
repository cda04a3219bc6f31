#include "playback/SoundFontLoader.h"

#include "platform/SynthOutput.h"

TSoundFontLoader::TSoundFontLoader(QObject* Parent) : QObject(Parent) {}

TSoundFontLoader::~TSoundFontLoader() { Cancel(); }

// The loading thread posts its end to this object; the load is joined before the
// object goes, so nothing is posted to it afterwards.
void TSoundFontLoader::Load()
{
    if (FLoad)
        return;
    const uint64_t Serial = ++FSerial;
    FLoad = StartSoundFontLoad([this, Serial] {
        QMetaObject::invokeMethod(this, [this, Serial] { Finish(Serial); }, Qt::QueuedConnection);
    });
}

void TSoundFontLoader::Cancel()
{
    FLoad.reset();
    ++FSerial;
    DropLoadedSoundFont();
}

void TSoundFontLoader::Finish(uint64_t Serial)
{
    if (Serial != FSerial)
        return;
    FLoad.reset(); // its thread has ended, or is about to
    emit Loaded();
}
