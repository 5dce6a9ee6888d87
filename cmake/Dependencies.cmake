# Third-party libraries and the platform underneath, gathered into one interface target.
add_library(kestrundo_platform INTERFACE)
find_package(Threads REQUIRED)
target_link_libraries(kestrundo_platform INTERFACE Threads::Threads)

if(WIN32)
  # libjpeg-turbo and FreeType (which only the data writers use) are built for mingw from Debian's
  # source packages into the build folder by scripts/build-win64-lib.sh.
  function(kestrundo_win64_lib prefix library package version)
    if(NOT EXISTS "${prefix}/lib/${library}")
      execute_process(COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/build-win64-lib.sh "${prefix}" ${package} "${version}" ${ARGN}
                      RESULT_VARIABLE result)
      if(NOT result EQUAL 0 OR NOT EXISTS "${prefix}/lib/${library}")
        message(FATAL_ERROR "building ${package} for mingw failed")
      endif()
    endif()
  endfunction()
  set(KESTRUNDO_JPEG_PREFIX "${CMAKE_BINARY_DIR}/deps/jpeg" CACHE PATH "libjpeg-turbo for mingw")
  kestrundo_win64_lib("${KESTRUNDO_JPEG_PREFIX}" libjpeg.a libjpeg-turbo ""
                      -DWITH_SIMD=0 -DENABLE_SHARED=0 -DWITH_TURBOJPEG=0)
  # FreeType of the very version the Linux build links, with Debian's patches and options, so that
  # both builds render the same glyphs. Its optional libraries only serve compressed and colour
  # fonts, which the data writers never read; zlib is the game's own (FreeType's bundled copy
  # would clash with it at link time).
  execute_process(COMMAND dpkg-query -W -f=\${source:Version} libfreetype-dev
                  OUTPUT_VARIABLE freetype_version ERROR_QUIET)
  set(mingw_root /usr/x86_64-w64-mingw32)
  set(KESTRUNDO_FREETYPE_PREFIX "${CMAKE_BINARY_DIR}/deps/freetype" CACHE PATH "FreeType for mingw")
  kestrundo_win64_lib("${KESTRUNDO_FREETYPE_PREFIX}" libfreetype.a freetype "${freetype_version}"
                      -DBUILD_SHARED_LIBS=OFF -DFT_REQUIRE_ZLIB=TRUE -DZLIB_INCLUDE_DIR=${mingw_root}/include
                      -DZLIB_LIBRARY=${mingw_root}/lib/libz.a -DFT_DISABLE_BZIP2=TRUE
                      -DFT_DISABLE_PNG=TRUE -DFT_DISABLE_HARFBUZZ=TRUE -DFT_DISABLE_BROTLI=TRUE)
  add_library(Freetype::Freetype STATIC IMPORTED)
  set_target_properties(Freetype::Freetype PROPERTIES
    IMPORTED_LOCATION "${KESTRUNDO_FREETYPE_PREFIX}/lib/libfreetype.a"
    INTERFACE_INCLUDE_DIRECTORIES "${KESTRUNDO_FREETYPE_PREFIX}/include/freetype2"
    INTERFACE_LINK_LIBRARIES "${mingw_root}/lib/libz.a")
  target_include_directories(kestrundo_platform INTERFACE "${KESTRUNDO_JPEG_PREFIX}/include")
  target_link_libraries(kestrundo_platform INTERFACE "${KESTRUNDO_JPEG_PREFIX}/lib/libjpeg.a")
  set(ZLIB_USE_STATIC_LIBS ON)   # no zlib DLL beside the program
  find_package(ZLIB REQUIRED)
  # dinput8 only for its data-format tables: DirectInput itself is loaded at run time.
  target_link_libraries(kestrundo_platform INTERFACE ZLIB::ZLIB
    winmm gdi32 user32 advapi32 ws2_32 vfw32 ole32 uuid dinput8 dxguid)
else()
  find_package(Freetype REQUIRED)
  find_package(JPEG REQUIRED)
  find_package(ZLIB REQUIRED)
  find_package(SDL2 REQUIRED)
  find_package(OpenAL REQUIRED)
  target_link_libraries(kestrundo_platform INTERFACE JPEG::JPEG ZLIB::ZLIB SDL2::SDL2 ${OPENAL_LIBRARY} ${CMAKE_DL_LIBS})
  target_include_directories(kestrundo_platform INTERFACE ${OPENAL_INCLUDE_DIR})
endif()
