#pragma once

#include "RenderOptions.h"

/** Renders the built-in test signal through all sixteen factory programs into the --demo
    folder; gives the exit code. */
int renderDemo (const RenderOptions& options);
