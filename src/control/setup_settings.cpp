/*
 * Defines the single ProgramState object that the program's screens and editors share.
 */
#include "control/setup_settings.h"

ProgramState setup;
