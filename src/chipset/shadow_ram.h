// BIOS and video shadow RAM items.
#pragma once

void printBiosShadowLine();
void printVideoShadowLine();
void editBiosShadow();
void editVideoShadow();
// What the item lines show: enabled only with the page's valid flag.
bool biosShadowShownEnabled();
bool videoShadowShownEnabled();
