#pragma once

#include <string>

/** The Turtle files of the LV2 bundle, written from the parameter table, the port layout and the
    factory programs, so what a host reads of the plug-in is what the binary does. */
namespace bundleTurtle
{
    struct Bundle
    {
        std::string binary;  // the plug-in's file name inside the bundle
        std::string version; // "major.minor.micro"
    };

    std::string manifest (const Bundle&);
    std::string plugin (const Bundle&);
    std::string ui (const Bundle&);
    std::string presets (const Bundle&);

    /** A number as a Turtle decimal (a point, no exponent) that reads back as the same float. */
    std::string decimal (float);

    /** A Turtle string literal: the text in double quotes, with quotes and backslashes escaped. */
    std::string quoted (const std::string&);

    /** A factory program's preset label: its number in two digits, so that hosts that sort
        presets by label list them in the factory order, then two spaces and its name. */
    std::string presetLabel (int programNumber);
}
