// Makes the effect of a class identifier (null for an unknown class).
#pragma once

#include "platform/dsound/DsEffect.h"

DsEffect* DsCreateEffect(REFGUID effectClass);
bool DsEffectIsOfClass(DsEffect* effect, REFGUID effectClass);
