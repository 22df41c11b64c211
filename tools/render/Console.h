#pragma once

#include "Progress.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

// What vesk-render says on its standard error, and how it ends.

/** 0 done; 1 the render failed under way; 2 unusable input or options, nothing written. */
enum ExitCode { exitDone = 0, exitFailed = 1, exitBadInput = 2 };

/** Prints "vesk-render: error: MESSAGE" and gives exitBadInput. */
int badInput (const std::string& message);

/** Prints "vesk-render: error: MESSAGE" and gives exitFailed. */
int failed (const std::string& message);

/** "vesk-render: LINE". */
void say (const juce::String& line);

/** "vesk-render: warning: LINE". */
void warn (const std::string& line);

/** "vesk-render: note: NOTE" for each. */
void printNotes (const std::vector<std::string>& notes);

/** "could not write FILE: REASON". */
std::string couldNotWrite (const juce::File& file, const std::string& reason);

/** A path as typed, from the working folder. */
juce::File fileFromArgument (const std::string& path);

std::string pathOf (const juce::File& file);

/** "1.25 s". */
std::string seconds (double value);

/** "0.52 s, 40.1x real time": how long a render took and how fast it ran. */
std::string speedOf (const Progress& progress);
