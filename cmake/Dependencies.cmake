# System libraries, all from Debian's packages (tools/install-deps installs them).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(LUA51 REQUIRED IMPORTED_TARGET lua5.1)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(OGG REQUIRED IMPORTED_TARGET ogg)
pkg_check_modules(VORBIS REQUIRED IMPORTED_TARGET vorbis vorbisfile vorbisenc)
pkg_check_modules(FREETYPE IMPORTED_TARGET freetype2)
# The system layer's Windows Media reader decodes through FFmpeg.
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswresample libavutil)
# Its DirectShow filter graph plays through GStreamer.
pkg_check_modules(GSTREAMER REQUIRED IMPORTED_TARGET gstreamer-1.0)
# Its system mixer works on ALSA's mixer interface.
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
# Its ASIO driver is a JACK client.
pkg_check_modules(JACK REQUIRED IMPORTED_TARGET jack)
# The software synthesizer behind the system layer's DirectMusic.
pkg_check_modules(FLUIDSYNTH REQUIRED IMPORTED_TARGET fluidsynth)

# kb2_lazy_package(<prefix>)
# For a package whose libraries the programs open only on first use
# (platform/delayload/LazyLibrary.h) rather than link: Kb2Headers::<prefix>,
# an interface target with the package's include folders and compile flags
# but none of its libraries, and KB2_<prefix>_SONAMES, the sonames of the
# library files pkg-config names, read from the files themselves, as C
# string literals separated by commas (for a compile definition).
function(kb2_lazy_package prefix)
  add_library(Kb2Headers::${prefix} INTERFACE IMPORTED GLOBAL)
  foreach(property INTERFACE_INCLUDE_DIRECTORIES INTERFACE_COMPILE_OPTIONS INTERFACE_COMPILE_DEFINITIONS)
    get_target_property(value PkgConfig::${prefix} ${property})
    if(value)
      set_target_properties(Kb2Headers::${prefix} PROPERTIES ${property} "${value}")
    endif()
  endforeach()
  set(sonames "")
  foreach(file ${${prefix}_LINK_LIBRARIES})
    execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${file} OUTPUT_VARIABLE dump ERROR_QUIET RESULT_VARIABLE failed)
    if(failed OR NOT dump MATCHES "SONAME[ \t]+([^ \t\r\n]+)")
      message(FATAL_ERROR "no soname found in ${file} (package ${prefix})")
    endif()
    list(APPEND sonames "\"${CMAKE_MATCH_1}\"")
  endforeach()
  if(NOT sonames)
    message(FATAL_ERROR "pkg-config names no library file for ${prefix}")
  endif()
  list(JOIN sonames "," joined)
  set(KB2_${prefix}_SONAMES "${joined}" PARENT_SCOPE)
endfunction()

# Loaded on first use, so that a launch that plays no video, WMA or MIDI,
# uses no ASIO and no network never loads them: FFmpeg, GStreamer,
# FluidSynth, JACK and libcurl.
foreach(package FFMPEG GSTREAMER FLUIDSYNTH JACK CURL)
  kb2_lazy_package(${package})
endforeach()
# The loader's own test opens zlib by its soname.
kb2_lazy_package(ZLIB)

# Builds without sanitizers link the libraries every launch loads (Lua,
# libpng, libjpeg, zlib, minizip, Ogg and Vorbis, TinyXML) from the archives
# their -dev packages ship, and the programs take the C++ runtime the same
# way (kb2_static_runtime): each shared library costs a launch its mapping,
# its symbol binding and its page faults. Sanitizer builds keep the shared
# libraries (AddressSanitizer must replace the C++ runtime's allocation).
if(KB2_SANITIZE OR KB2_TSAN OR KB2_FUZZ)
  set(KB2_LINK_ARCHIVES OFF)
else()
  option(KB2_LINK_ARCHIVES "Link the libraries loaded at every start from their static archives" ON)
endif()

# kb2_link_archives(<prefix>)
# Makes PkgConfig::<prefix> link the static archives of its package (in the
# order static linking needs: each library after every library that needs
# it); leaves it as it is when an archive is missing.
function(kb2_link_archives prefix)
  set(names ${${prefix}_STATIC_LIBRARIES})
  list(REVERSE names)
  list(REMOVE_DUPLICATES names)
  list(REVERSE names)
  set(items "")
  foreach(name ${names})
    if(name MATCHES "^(m|dl|pthread|rt)$")
      list(APPEND items ${name})
      continue()
    endif()
    find_library(KB2_ARCHIVE_${name} NAMES lib${name}.a HINTS ${${prefix}_STATIC_LIBRARY_DIRS})
    if(NOT KB2_ARCHIVE_${name})
      message(STATUS "no archive of ${name}: ${prefix} stays shared")
      return()
    endif()
    list(APPEND items ${KB2_ARCHIVE_${name}})
  endforeach()
  set_target_properties(PkgConfig::${prefix} PROPERTIES INTERFACE_LINK_LIBRARIES "${items}")
endfunction()

# kb2_static_runtime(<target>)
# A program that takes the C++ runtime and libgcc into itself.
function(kb2_static_runtime target)
  if(KB2_LINK_ARCHIVES AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()

if(KB2_LINK_ARCHIVES)
  foreach(package LUA51 PNG JPEG ZLIB MINIZIP OGG VORBIS)
    kb2_link_archives(${package})
  endforeach()
endif()

# TinyXML 1 (libtinyxml-dev) ships no pkg-config file; it is built with its
# standard-library support, so TIXML_USE_STL must match.
find_path(TINYXML_INCLUDE_DIR tinyxml.h REQUIRED)
find_library(TINYXML_LIBRARY tinyxml REQUIRED)
set(tinyxml_link ${TINYXML_LIBRARY})
if(KB2_LINK_ARCHIVES)
  find_library(KB2_ARCHIVE_tinyxml NAMES libtinyxml.a)
  if(KB2_ARCHIVE_tinyxml)
    set(tinyxml_link ${KB2_ARCHIVE_tinyxml})
  endif()
endif()
add_library(Kb2TinyXml INTERFACE)
target_include_directories(Kb2TinyXml INTERFACE ${TINYXML_INCLUDE_DIR})
target_link_libraries(Kb2TinyXml INTERFACE ${tinyxml_link})
target_compile_definitions(Kb2TinyXml INTERFACE TIXML_USE_STL)

if(KB2_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

# Reference codecs of the MPEG audio tests and benchmarks (never linked into
# the sound library): libmpg123 decodes, libmp3lame and twolame encode.
if(KB2_TESTS OR KB2_BENCH)
  pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET libmpg123)
  pkg_check_modules(LAME REQUIRED IMPORTED_TARGET lame)
  pkg_check_modules(TWOLAME REQUIRED IMPORTED_TARGET twolame)
  # The song tests and benchmark compare the module player with libopenmpt.
  pkg_check_modules(OPENMPT REQUIRED IMPORTED_TARGET libopenmpt)
endif()
