/*
 * Reads the version resource of an executable into a VersionBlock. readVersionBlock loads the
 * whole resource into one buffer, takes the binary file version from it, then builds a key from
 * the first translation entry, with which queryString looks up each text. A failed step is not
 * reported as an error: the fields not reached by then keep their defaults.
 */
#include "VersionInfo.h"

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#include <windows.h>

#include <cwchar>
#include <vector>

namespace
{
    std::wstring queryString (const std::vector<unsigned char>& data, const wchar_t* block, const wchar_t* key)
    {
        std::wstring path = std::wstring (L"\\StringFileInfo\\") + block + L"\\" + key;
        void* value = nullptr;
        UINT length = 0;

        // On success value points into data itself, so nothing is freed here and the text must be
        // copied while the buffer lives. For strings, length counts characters, not bytes.
        if (! VerQueryValueW (data.data(), path.c_str(), &value, &length) || value == nullptr)
            return {};

        // The stored text may carry its own terminator before the one the resource compiler adds.
        const auto* text = static_cast<const wchar_t*> (value);
        return std::wstring (text, wcsnlen (text, length));
    }
}

VersionBlock readVersionBlock (const std::wstring& path)
{
    VersionBlock result;

    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW (path.c_str(), &ignored);
    if (size == 0)
        return result;

    std::vector<unsigned char> data (size);
    if (! GetFileVersionInfoW (path.c_str(), 0, size, data.data()))
        return result;

    void* fixedPtr = nullptr;
    UINT fixedLength = 0;
    // This part stands apart from the strings: a file without a translation entry still gets its
    // fixedFileVersion, while found stays false.
    if (VerQueryValueW (data.data(), L"\\", &fixedPtr, &fixedLength) && fixedLength >= sizeof (VS_FIXEDFILEINFO))
    {
        const auto* fixed = static_cast<const VS_FIXEDFILEINFO*> (fixedPtr);
        // Each DWORD packs two 16-bit parts: 0x00010002 and 0x00030004 give 1, 2, 3, 4.
        result.fixedFileVersion = { HIWORD (fixed->dwFileVersionMS), LOWORD (fixed->dwFileVersionMS),
                                    HIWORD (fixed->dwFileVersionLS), LOWORD (fixed->dwFileVersionLS) };
    }

    // The string table is keyed by the first language and code page the resource declares.
    struct Translation { WORD language, codePage; };
    void* translationPtr = nullptr;
    UINT translationLength = 0;
    if (! VerQueryValueW (data.data(), L"\\VarFileInfo\\Translation", &translationPtr, &translationLength)
        || translationLength < sizeof (Translation))
        return result;

    const auto* translation = static_cast<const Translation*> (translationPtr);
    wchar_t block[16];
    // Language 0x0409 with code page 0x04b0 gives "040904b0": eight padded hex digits, which fit
    // the 16 characters with their terminator.
    swprintf (block, 16, L"%04x%04x", translation->language, translation->codePage);

    // Set before the lookups, so found does not promise any single text; a missing one is just
    // empty.
    result.found = true;
    result.companyName     = queryString (data, block, L"CompanyName");
    result.fileDescription = queryString (data, block, L"FileDescription");
    result.productName     = queryString (data, block, L"ProductName");
    result.fileVersion     = queryString (data, block, L"FileVersion");
    result.productVersion  = queryString (data, block, L"ProductVersion");
    return result;
}
