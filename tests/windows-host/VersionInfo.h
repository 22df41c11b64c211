#pragma once

#include <array>
#include <string>

/** The parts of a Windows executable's version resource that Explorer shows under Details. */
struct VersionBlock
{
    bool found = false;
    std::wstring companyName, fileDescription, productName, fileVersion, productVersion;
    std::array<unsigned, 4> fixedFileVersion {};
};

/** Reads the version resource of a DLL or EXE through the system's version API. */
VersionBlock readVersionBlock (const std::wstring& path);
