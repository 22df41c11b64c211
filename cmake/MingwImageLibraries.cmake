# Debian's JUCE takes zlib, libpng and libjpeg from the system, which for MinGW has only zlib:
# scripts/windows/build-libs.sh builds the other two into VESK_MINGW_PREFIX. juce_graphics needs
# them in every Windows target that compiles JUCE's modules.
function(vesk_link_mingw_image_libraries target scope)
    # Searched afresh at each configure (a cache entry would keep the path of an older prefix).
    unset(VESK_MINGW_PNG CACHE)
    unset(VESK_MINGW_JPEG CACHE)
    unset(VESK_MINGW_ZLIB CACHE)
    unset(VESK_MINGW_JPEG_INCLUDE CACHE)
    find_library(VESK_MINGW_PNG NAMES png16 png REQUIRED NO_CACHE)
    find_library(VESK_MINGW_JPEG NAMES jpeg REQUIRED NO_CACHE)
    find_library(VESK_MINGW_ZLIB NAMES libz.a z REQUIRED NO_CACHE)
    find_path(VESK_MINGW_JPEG_INCLUDE jpeglib.h REQUIRED NO_CACHE)
    target_include_directories(${target} PRIVATE ${VESK_MINGW_JPEG_INCLUDE})
    target_link_libraries(${target} ${scope} ${VESK_MINGW_PNG} ${VESK_MINGW_JPEG} ${VESK_MINGW_ZLIB})
endfunction()
