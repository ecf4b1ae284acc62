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

# TinyXML 1 (libtinyxml-dev) ships no pkg-config file; it is built with its
# standard-library support, so TIXML_USE_STL must match.
find_path(TINYXML_INCLUDE_DIR tinyxml.h REQUIRED)
find_library(TINYXML_LIBRARY tinyxml REQUIRED)
add_library(Kb2TinyXml INTERFACE)
target_include_directories(Kb2TinyXml INTERFACE ${TINYXML_INCLUDE_DIR})
target_link_libraries(Kb2TinyXml INTERFACE ${TINYXML_LIBRARY})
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
