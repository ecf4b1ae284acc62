// Sounds reaching the mix from the scene graph: a modifier's sound step
// naming a sound or a music stream, a button's sounds, and a sound node
// while the sound is off.
#include <gtest/gtest.h>

#include "engine/core/ObjectFactory.h"
#include "engine/core/PropertyStore.h"
#include "engine/media/ResourceSound.h"
#include "engine/media/Sound.h"
#include "engine/media/SoundStream.h"
#include "engine/scene/Button.h"
#include "engine/scene/ModifierSound.h"
#include "engine/scene/SoundNode.h"
#include "tests/engine/media/SoundTestSupport.h"

using Kb2::ResourceSound;
using Kb2::SmartPtr;
using Kb2::Sound;
using Kb2::SoundManager;

namespace {

using SceneSoundTest = SoundEngineTest::SoundFixture;

} // namespace

TEST_F(SceneSoundTest, ASoundNamedByItsSectionReachesTheMix)
{
    ASSERT_NE(loadTone(), nullptr);
    ResourceSound* resource =
        dynamic_cast<ResourceSound*>(Kb2::ResourceManager::getInstance()->getResource("tone", "sounds"));
    EXPECT_EQ(resource->describe().rfind("Object: 1000 ms; Volume: 1.0; ", 0), 0u) << resource->describe();
    EXPECT_EQ(mix(4096), 0.0);

    // A modifier's sound step finds the sound through the installed player
    // and plays it once.
    SmartPtr<Kb2::ModifierSound> step(new Kb2::ModifierSound("tone", "sounds"));
    ASSERT_NE(step->sound(), nullptr);
    step->update(0);
    EXPECT_TRUE(step->hasStarted());
    EXPECT_GT(mix(4096), 1000.0);
    // Played once: after its second the mix is silent again.
    mix(44100);
    EXPECT_EQ(mix(4096), 0.0);

    // Unknown names and other kinds find nothing.
    SmartPtr<Kb2::ModifierSound> unknown(new Kb2::ModifierSound("nothing", "sounds"));
    EXPECT_EQ(unknown->sound(), nullptr);
}

TEST_F(SceneSoundTest, ADescribedSoundStepNamingAStreamStartsTheLoopingMusic)
{
    writeWav("music/theme.wav", constant(4410, 8000));
    makeSections("<Section name=\"music\"><Stream id=\"theme\" file=\"music/theme.wav\" /></Section>");
    SmartPtr<Kb2::PropertyStore> store(new Kb2::PropertyStore());
    ASSERT_TRUE(store->parse("<root><ModifierSound id=\"music\"><String id=\"sound\">theme</String>"
                             "<String id=\"section\">music</String></ModifierSound></root>"));
    SmartPtr<Kb2::BaseObject> made(Kb2::ObjectFactory::get()->create("ModifierSound", store->getNode("music")));
    Kb2::ModifierSound* step = dynamic_cast<Kb2::ModifierSound*>(made.get());
    ASSERT_NE(step, nullptr);
    ASSERT_NE(step->sound(), nullptr);
    step->update(0);
    EXPECT_TRUE(step->isFinished());
    ASSERT_NE(manager->incomingMusic(), nullptr);
    EXPECT_EQ(manager->incomingMusic(), step->sound());
    // It fades in and goes on past the end of its file.
    for (int i = 0; i < 60; ++i)
        manager->tick(10);
    EXPECT_EQ(manager->currentMusic(), step->sound());
    mix(20000);
    EXPECT_GT(mix(4096), 1000.0);
}

TEST_F(SceneSoundTest, ButtonSoundsPlayThroughTheInstalledPlayer)
{
    writeWav("sounds/tone.wav", constant(44100, 8000));
    writeWav("music/theme.wav", constant(44100, 8000));
    makeSections("<Section name=\"sounds\"><Sound id=\"tone\" file=\"sounds/tone.wav\" />"
                 "<Stream id=\"theme\" file=\"music/theme.wav\" /></Section>");
    SmartPtr<Kb2::PropertyStore> store(new Kb2::PropertyStore());
    ASSERT_TRUE(store->parse("<root><Button id=\"b\"><String id=\"soundsection\">sounds</String>"
                             "<String id=\"clicksound\">tone</String><String id=\"oversound\">none</String>"
                             "<String id=\"disabledsound\">theme</String></Button></root>"));
    SmartPtr<Kb2::BaseObject> made(Kb2::ObjectFactory::get()->create("Button", store->getNode("b")));
    Kb2::Button* button = dynamic_cast<Kb2::Button*>(made.get());
    ASSERT_NE(button, nullptr);
    button->playSound("over");
    EXPECT_EQ(mix(4096), 0.0);
    // A stream is no button sound: it neither plays nor becomes the music.
    button->playSound("disabled");
    EXPECT_EQ(manager->incomingMusic(), nullptr);
    EXPECT_EQ(manager->currentMusic(), nullptr);
    EXPECT_EQ(mix(4096), 0.0);
    button->playSound("click");
    EXPECT_GT(mix(4096), 1000.0);
}

TEST_F(SceneSoundTest, ASoundNodePlaysNothingWhileTheSoundIsOff)
{
    writeWav("sounds/tone.wav", constant(44100, 8000));
    SoundManager::releaseInstance();
    manager = new SoundManager();
    SoundManager::setInstance(manager);
    ASSERT_FALSE(SoundManager::isSoundAvailable());
    makeSections("<Section name=\"sounds\"><Sound id=\"tone\" file=\"sounds/tone.wav\" /></Section>");
    Sound* sound = dynamic_cast<Sound*>(Kb2::ResourceManager::getInstance()->getResource("tone", "sounds")->payload());
    ASSERT_NE(sound, nullptr);

    SmartPtr<Kb2::SoundNode> node(new Kb2::SoundNode(sound));
    EXPECT_EQ(node->playDefault(false), -1);
    EXPECT_FALSE(node->stop());
    node->update(16);
    EXPECT_EQ(node->playCount(), 0);
}
