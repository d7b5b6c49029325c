#include "control/main_menu.h"

#include "control/startup.h"

void runMainMenu() { leaveToDos(kExitNormal); }
void drawMainMenu() {}
void editAllItems() {}
