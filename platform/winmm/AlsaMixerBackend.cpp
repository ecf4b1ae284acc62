/*
 * Reads and sets the playback volume of the "CD" and "Synth" simple mixer elements of ALSA's sound
 * cards. A card index counts the cards that snd_card_next reports, in order, and cardNumber turns
 * it into ALSA's own card number. Each volume call then opens a CardMixer on "hw:<number>" for
 * that call alone, looks the element up and closes the mixer when the call returns.
 */
#include "platform/winmm/AlsaMixerBackend.h"

#include <alsa/asoundlib.h>

#include <string>

namespace {

// An open simple mixer of one card, closed when it goes.
class CardMixer {
public:
    explicit CardMixer(int number)
    {
        // A failed open leaves the handle null, so element() finds nothing and the destructor
        // closes nothing.
        if (snd_mixer_open(&m_handle, 0) < 0) {
            m_handle = nullptr;
            return;
        }
        const std::string name = "hw:" + std::to_string(number);
        // If any step of the set-up fails, the mixer is closed at once and the handle nulled, so a
        // half-loaded mixer is never searched.
        if (snd_mixer_attach(m_handle, name.c_str()) < 0 || snd_mixer_selem_register(m_handle, nullptr, nullptr) < 0
            || snd_mixer_load(m_handle) < 0) {
            snd_mixer_close(m_handle);
            m_handle = nullptr;
        }
    }
    ~CardMixer()
    {
        if (m_handle)
            snd_mixer_close(m_handle);
    }
    snd_mixer_elem_t* element(MixerBackend::Line line)
    {
        if (!m_handle)
            return nullptr;
        snd_mixer_selem_id_t* id = nullptr;
        snd_mixer_selem_id_alloca(&id);
        snd_mixer_selem_id_set_index(id, 0);
        snd_mixer_selem_id_set_name(id, line == MixerBackend::CompactDisc ? "CD" : "Synth");
        snd_mixer_elem_t* element = snd_mixer_find_selem(m_handle, id);
        // An element without a playback volume counts as absent, just like a missing one.
        return element && snd_mixer_selem_has_playback_volume(element) ? element : nullptr;
    }

private:
    snd_mixer_t* m_handle = nullptr;
};

}  // namespace

bool AlsaMixerBackend::cardNumber(int card, int& number)
{
    number = -1;
    // Starting from -1, snd_card_next gives each present card's number and then a negative one.
    // With cards 0 and 2, index 1 matches on the second step, so number is 2.
    for (int i = 0; snd_card_next(&number) == 0 && number >= 0; i++)
        if (i == card)
            return true;
    return false;
}

int AlsaMixerBackend::cardCount()
{
    int count = 0;
    int number = -1;
    while (snd_card_next(&number) == 0 && number >= 0)
        count++;
    return count;
}

std::string AlsaMixerBackend::cardName(int card)
{
    int number = 0;
    char* name = nullptr;
    if (!cardNumber(card, number) || snd_card_get_name(number, &name) < 0 || !name)
        return std::string();
    std::string result = name;
    free(name);
    return result;
}

bool AlsaMixerBackend::volume(int card, Line line, long& minimum, long& maximum, long& value)
{
    int number = 0;
    if (!cardNumber(card, number))
        return false;
    CardMixer mixer(number);
    snd_mixer_elem_t* element = mixer.element(line);
    if (!element || snd_mixer_selem_get_playback_volume_range(element, &minimum, &maximum) < 0)
        return false;
    // Only the front-left channel is read as the value, while setVolume writes every channel.
    return snd_mixer_selem_get_playback_volume(element, SND_MIXER_SCHN_FRONT_LEFT, &value) >= 0;
}

bool AlsaMixerBackend::setVolume(int card, Line line, long value)
{
    int number = 0;
    if (!cardNumber(card, number))
        return false;
    CardMixer mixer(number);
    snd_mixer_elem_t* element = mixer.element(line);
    return element && snd_mixer_selem_set_playback_volume_all(element, value) >= 0;
}
