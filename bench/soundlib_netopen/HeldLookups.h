// Host lookups that are never answered, for the internet-open figures: the
// system layer's resolver is replaced by one that holds every lookup until
// it is let go. Kept apart from the servers because the system layer's
// socket header and the system's own cannot share a file.
#pragma once

// Holds every lookup from now on.
void HoldLookups();
// Lets the held lookups go and puts the system's resolver back.
void ReleaseLookups();
