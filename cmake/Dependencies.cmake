# Third-party libraries and the platform underneath, gathered into one interface target.
add_library(kestrundo_platform INTERFACE)
find_package(Threads REQUIRED)
target_link_libraries(kestrundo_platform INTERFACE Threads::Threads)

if(WIN32)
  # libjpeg-turbo is built for mingw by scripts/build-jpeg-win64.sh into the build folder.
  set(KESTRUNDO_JPEG_PREFIX "${CMAKE_BINARY_DIR}/deps/jpeg" CACHE PATH "libjpeg-turbo for mingw")
  if(NOT EXISTS "${KESTRUNDO_JPEG_PREFIX}/lib/libjpeg.a")
    execute_process(COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/build-jpeg-win64.sh "${KESTRUNDO_JPEG_PREFIX}"
                    RESULT_VARIABLE jpeg_result)
    if(NOT jpeg_result EQUAL 0)
      message(FATAL_ERROR "building libjpeg-turbo for mingw failed")
    endif()
  endif()
  target_include_directories(kestrundo_platform INTERFACE "${KESTRUNDO_JPEG_PREFIX}/include")
  target_link_libraries(kestrundo_platform INTERFACE "${KESTRUNDO_JPEG_PREFIX}/lib/libjpeg.a")
  set(ZLIB_USE_STATIC_LIBS ON)   # no zlib DLL beside the program
  find_package(ZLIB REQUIRED)
  # dinput8 only for its data-format tables: DirectInput itself is loaded at run time.
  target_link_libraries(kestrundo_platform INTERFACE ZLIB::ZLIB
    winmm gdi32 user32 advapi32 ws2_32 vfw32 ole32 uuid dinput8 dxguid)
else()
  find_package(JPEG REQUIRED)
  find_package(ZLIB REQUIRED)
  find_package(SDL2 REQUIRED)
  find_package(OpenAL REQUIRED)
  target_link_libraries(kestrundo_platform INTERFACE JPEG::JPEG ZLIB::ZLIB SDL2::SDL2 ${OPENAL_LIBRARY} ${CMAKE_DL_LIBS})
  target_include_directories(kestrundo_platform INTERFACE ${OPENAL_INCLUDE_DIR})
endif()
