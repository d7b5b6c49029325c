// BIOS and video shadow RAM items.
#pragma once

void printBiosShadowLine();
void printVideoShadowLine();
void editBiosShadow();
void editVideoShadow();
