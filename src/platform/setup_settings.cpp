/*
 * Holds the single definition of the state that runProgram clears before each run.
 */
#include "platform/setup_settings.h"

ProgramState setup;
