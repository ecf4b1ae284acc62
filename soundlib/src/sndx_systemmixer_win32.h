// The system mixer's CD audio and synthesizer line volumes, set on every
// mixer device on behalf of the CD player and MIDI music.
#pragma once

enum { SNDX_SYSTEMMIXER_CD = 0, SNDX_SYSTEMMIXER_SYNTH = 1 };

void SNDX_SystemMixer_Init();
void SNDX_SystemMixer_Close();
// level 0..255 on the line's control: min + (max - min) * level / 255.
void SNDX_SystemMixer_SetVolume(int line, int level);
// The value a level gives on a control of these bounds.
unsigned SNDX_SystemMixer_Value(unsigned minimum, unsigned maximum, int level);
