#pragma once

#include "RenderOptions.h"

/** Renders IN into OUT (and the plot, if asked for) as the options say; gives the exit code. */
int renderFile (const RenderOptions& options);
