# Installing VESK-DEMO on Linux, and the Debian package made from that installation:
#
#   cmake --build build --target package     ->  build/vesk-demo_<version>_amd64.deb
#
# The package installs below /usr: the plug-in bundles where hosts look for them
# (lib/vst3, lib/lv2), the standalone program and vesk-render in bin with their manual pages,
# the desktop entry and icons, and README and the copyright file in share/doc/vesk-demo.

set(VESK_PACKAGE_NAME vesk-demo)
set(VESK_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(VESK_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)
set(VESK_DOC_DIR share/doc/${VESK_PACKAGE_NAME})

# --- the plug-in bundles -------------------------------------------------------------------
# A bundle is a folder: it is installed as one, with every file readable and none executable
# (hosts dlopen the module, they never run it).
set(VESK_BUNDLE_FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(VESK_BUNDLE_DIR_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)

function(vesk_install_bundle format_target destination)
    install(DIRECTORY "$<GENEX_EVAL:$<TARGET_PROPERTY:${format_target},JUCE_PLUGIN_ARTEFACT_FILE>>"
            DESTINATION ${destination}
            FILE_PERMISSIONS ${VESK_BUNDLE_FILE_PERMISSIONS}
            DIRECTORY_PERMISSIONS ${VESK_BUNDLE_DIR_PERMISSIONS})
endfunction()

vesk_install_bundle(VESK_VST3 lib/vst3)
vesk_install_bundle(VESK_LV2 lib/lv2)

# --- programs --------------------------------------------------------------------------------
# vesk-render's own install rule lives beside its target (tools/).
install(TARGETS VESK_Standalone RUNTIME DESTINATION bin)

# --- desktop entry, icons, manual pages, documentation ---------------------------------------
install(FILES ${VESK_PACKAGING_DIR}/vesk-demo.desktop DESTINATION share/applications)
# The icons are drawn once from vesk-demo.svg and kept: rsvg-convert -w N -h N for each PNG,
# ImageMagick's convert for the Windows installer's vesk-demo.ico.
install(FILES ${VESK_PACKAGING_DIR}/icons/vesk-demo.svg DESTINATION share/icons/hicolor/scalable/apps)
foreach(size 48 128 256)
    install(FILES ${VESK_PACKAGING_DIR}/icons/vesk-demo-${size}.png
            DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME vesk-demo.png)
endforeach()

# Manual pages and the changelog carry the project's version, and Debian wants them compressed
# with gzip -9n (no name or time stamp inside, so a rebuild gives the same bytes).
set(VESK_GZIPPED_DOCS)
function(vesk_gzip_configured source output)
    set(configured ${VESK_PACKAGING_OUT}/${output})
    configure_file(${source} ${configured} @ONLY)
    add_custom_command(OUTPUT ${configured}.gz
        COMMAND gzip -9nf -k ${configured}
        DEPENDS ${configured}
        VERBATIM)
    set(VESK_GZIPPED_DOCS ${VESK_GZIPPED_DOCS} ${configured}.gz PARENT_SCOPE)
endfunction()

# vesk-render.1.gz: made from vesk-render --help by help2man (tools/CMakeLists.txt).
vesk_gzip_configured(${VESK_PACKAGING_DIR}/man/VESK-DEMO.1 VESK-DEMO.1)
vesk_gzip_configured(${VESK_PACKAGING_DIR}/changelog.in changelog)
add_custom_target(vesk_package_docs ALL DEPENDS ${VESK_GZIPPED_DOCS})

install(FILES ${VESK_PACKAGING_OUT}/vesk-render.1.gz ${VESK_PACKAGING_OUT}/VESK-DEMO.1.gz
        DESTINATION share/man/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${VESK_PACKAGING_DIR}/copyright
              ${VESK_PACKAGING_OUT}/changelog.gz
        DESTINATION ${VESK_DOC_DIR})
# The README shows the panel from this path.
install(FILES ${PROJECT_SOURCE_DIR}/docs/panel.png DESTINATION ${VESK_DOC_DIR}/docs)

# --- stripping (the last install step) ------------------------------------------------------
# install(TARGETS) strips what it installs when asked to (cmake --install --strip, CPack's
# CPACK_STRIP_FILES), but keeps the .comment and .note sections, and the modules inside the
# bundles came in as plain files. Strip all of them here as dh_strip does: shared objects down to
# their dynamic symbols, programs of their symbol tables, both without those two sections.
install(CODE "set(VESK_STRIP \"${CMAKE_STRIP}\")")
# The VST3 module's folder names the processor (x86_64-linux, aarch64-linux).
install(CODE "set(VESK_VST3_ARCHITECTURE \"${JUCE_TARGET_ARCHITECTURE}\")")
install(SCRIPT ${VESK_PACKAGING_DIR}/StripInstalled.cmake)

# --- the Debian package ----------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${VESK_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR quorvex)
set(CPACK_PACKAGE_CONTACT "quorvex <packages@quorvex.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "bucket-brigade delay, flanger and ensemble effect (VST3, LV2)")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_NAME ${VESK_PACKAGE_NAME})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quorvex.example/plugins/vesk-demo")
# Runtime dependencies come from the binaries themselves, through dpkg-shlibdeps, and CPack
# adds what the framework loads at run time, which dpkg-shlibdeps cannot see. Without libX11 and
# libXext (dlopen) no window opens: the standalone program, the plug-ins' editors. The framework
# finds its fonts through fontconfig's fonts.conf (fontconfig-config, which brings a font too):
# without it every text of the panel and the window is blank. Xrandr, Xinerama and Xcursor
# (screen layout, cursors) and JACK (the standalone's JACK devices) are looked up and done
# without when missing, so they are recommended, as Debian's policy asks.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, fontconfig-config")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libxrandr2, libxinerama1, libxcursor1, libjack-jackd2-0 | libjack0")
# The postinst warns about copies in home folders, which would hide the packaged plug-ins from
# hosts; maintainer scripts go in as 0755 root/root.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${VESK_PACKAGING_DIR}/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
# CPack asks dpkg for the architecture, which is the build machine's: a cross build names its own.
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
endif()
# The synopsis is the summary above; CPack indents these lines and marks the empty one.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"VESK-DEMO models an analog bucket-brigade delay line of 1024 or 4096 stages
with a vacuum-tube stage and a tone filter on the output path, the feedback
path or both. One line serves three modes: BBD Delay, Flanger and Vintage
Ensemble, modulated by an LFO with six waveforms (free or locked to the host
tempo), a fast oscillator, drift, sample-and-hold or a control signal on its
CV input.

This package holds the VST3 and LV2 plug-ins, the standalone program
VESK-DEMO and the command-line renderer vesk-render.")

include(CPack)
