/*
 * Keeps one process-wide handler, which cannotHappen calls first; should it return, the line is
 * still printed and abort follows.
 */
#include "machine/cannot_happen.h"

#include <cstdio>
#include <cstdlib>

namespace at {

namespace {

CannotHappenHandler gHandler = nullptr;

}  // namespace

void setCannotHappenHandler(CannotHappenHandler handler) {
    gHandler = handler;
}

void cannotHappen(const char* what) {
    if (gHandler != nullptr) gHandler(what);
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

}  // namespace at
