/*
 * Sound lookup and playback for the scene graph. createSoundStep builds ModifierSound steps from
 * descriptions, and findSound resolves a name and section through the resource manager, keeping
 * only sample or stream payloads. The play methods dispatch on the payload's type: samples play
 * once and return their length, while streams go to the sound manager as looping music and return
 * 0.
 */
#include "engine/scene/SceneSoundPlayer.h"

#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyValue.h"
#include "engine/media/ResourceManager.h"
#include "engine/media/ResourceObject.h"
#include "engine/media/Sound.h"
#include "engine/media/SoundManager.h"
#include "engine/media/SoundStream.h"
#include "engine/scene/ModifierSound.h"
#include "engine/scene/SoundNode.h"

namespace Kb2 {

BaseObject* SceneSoundPlayer::createSoundStep(AbstractProperty* description)
{
    PropertyNode* node = dynamic_cast<PropertyNode*>(description);
    // A description that is not a property node falls back to DUMMY_NODE, so the lookups below
    // still run.
    if (!node)
        node = DUMMY_NODE;
    const std::string section = node->hasChild("section") ? asString(node->getValue("section")) : "default";
    return new ModifierSound(asString(node->getValue("sound")), section);
}

BaseObject* SceneSoundPlayer::findSound(const std::string& soundName, const std::string& sectionName)
{
    ResourceManager* resources = ResourceManager::getInstance();
    if (!resources)
        return nullptr;
    ResourceObject* resource = resources->getResource(soundName, sectionName);
    BaseObject* payload = resource ? resource->payload() : nullptr;
    // Any other payload kind yields null, so the play methods receive only samples, streams or
    // null.
    if (dynamic_cast<Sound*>(payload) || dynamic_cast<SoundStream*>(payload))
        return payload;
    return nullptr;
}

int32_t SceneSoundPlayer::playEffect(BaseObject* sound)
{
    Sound* sample = dynamic_cast<Sound*>(sound);
    if (!sample)
        return 0;
    sample->play(1.0f, 0.0f, 1.0f, false);
    // The length is returned once playback has been started.
    return static_cast<int32_t>(sample->lengthMs());
}

int32_t SceneSoundPlayer::playSound(BaseObject* sound)
{
    // Samples are handed to playEffect, so both methods report the same length for them.
    if (dynamic_cast<Sound*>(sound))
        return playEffect(sound);
    SoundStream* stream = dynamic_cast<SoundStream*>(sound);
    SoundManager* manager = SoundManager::getInstance();
    // The music fades by MUSIC_FADE_MS on both sides. Without a manager, or for a payload that is
    // neither kind, nothing plays and the result is still 0.
    if (stream && manager)
        manager->playMusic(stream, SoundManager::MODE_LOOP, MUSIC_FADE_MS, 1.0f, MUSIC_FADE_MS, 0);
    return 0;
}

int32_t SceneSoundPlayer::playSoundNode(GameNode* node)
{
    SoundNode* soundNode = dynamic_cast<SoundNode*>(node);
    // Any node that is not a SoundNode plays nothing and gives 0.
    if (!soundNode)
        return 0;
    soundNode->playDefault(false);
    return static_cast<int32_t>(soundNode->lengthMs());
}

} // namespace Kb2
