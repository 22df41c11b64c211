/*
 * Prints vesk-render's messages to standard error under one prefix and builds the short texts they
 * contain; badInput and failed also return the exit code, so a caller can report and end in one
 * statement.
 */
#include "Console.h"

#include <cstdio>

int badInput (const std::string& message)
{
    std::fprintf (stderr, "vesk-render: error: %s\n", message.c_str());
    return exitBadInput;
}

int failed (const std::string& message)
{
    std::fprintf (stderr, "vesk-render: error: %s\n", message.c_str());
    return exitFailed;
}

void say (const juce::String& line)
{
    std::fprintf (stderr, "vesk-render: %s\n", line.toRawUTF8());
}

void warn (const std::string& line)
{
    std::fprintf (stderr, "vesk-render: warning: %s\n", line.c_str());
}

void printNotes (const std::vector<std::string>& notes)
{
    for (const auto& note : notes)
        say ("note: " + juce::String (note));
}

std::string couldNotWrite (const juce::File& file, const std::string& reason)
{
    return "could not write " + file.getFullPathName().toStdString() + ": " + reason;
}

juce::File fileFromArgument (const std::string& path)
{
    // getChildFile resolves a relative path against the working folder and takes an absolute one
    // as it is. The bytes are read as UTF-8.
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (path.c_str()));
}

std::string pathOf (const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

std::string seconds (double value)
{
    return juce::String (value, 2).toStdString() + " s";
}

// The elapsed time is read when this is called, so call it once the work is done.
std::string speedOf (const Progress& progress)
{
    return seconds (progress.getElapsedSeconds()) + ", "
           + juce::String (progress.getRealTimeFactor(), 1).toStdString() + "x real time";
}
