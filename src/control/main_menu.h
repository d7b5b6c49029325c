// The main menu: item list, live clock, item dispatch, confirmation.
#pragma once

[[noreturn]] void runMainMenu();
void drawMainMenu();
void editAllItems();
