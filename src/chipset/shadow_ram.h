// BIOS and video shadow RAM items.
#pragma once

// The words of the item lines (settings by name read them too).
extern const char kShadowEnabled[];
extern const char kShadowDisabled[];

void printBiosShadowLine();
void printVideoShadowLine();
void editBiosShadow();
void editVideoShadow();
// What the item lines show: enabled only with the page's valid flag.
bool biosShadowShownEnabled();
bool videoShadowShownEnabled();
