# C libraries that Debian packages for Linux only, built for the Windows target from the sources that
# scripts/fetch-third-party pins, checks and unpacks: SQLite's amalgamation and lodepng. They get the
# same target names as the Linux packages, so the engine links them the same way on both platforms.

set(VONDREL_THIRD_PARTY_DIR "" CACHE PATH "Folder of the unpacked third-party sources (printed by scripts/fetch-third-party)")
foreach(file sqlite3/sqlite3.c sqlite3/sqlite3.h lodepng/lodepng.c lodepng/lodepng.h)
  if(NOT EXISTS "${VONDREL_THIRD_PARTY_DIR}/${file}")
    message(FATAL_ERROR "The Windows build needs ${file}: run scripts/fetch-third-party and pass the folder it "
                        "prints as -DVONDREL_THIRD_PARTY_DIR (scripts/test-windows does both).")
  endif()
endforeach()

# SQLite in its default, thread-safe build; no run-time extension loading (nothing may plant code in
# the process through a database), no Tcl.
add_library(vondrel_sqlite3 STATIC "${VONDREL_THIRD_PARTY_DIR}/sqlite3/sqlite3.c")
target_compile_definitions(vondrel_sqlite3 PRIVATE SQLITE_OMIT_LOAD_EXTENSION)
target_include_directories(vondrel_sqlite3 SYSTEM PUBLIC "${VONDREL_THIRD_PARTY_DIR}/sqlite3")
add_library(SQLite::SQLite3 ALIAS vondrel_sqlite3)

# lodepng, decoder only, compiled as C++ like Debian's package (its header has no extern "C").
add_library(lodepng STATIC "${VONDREL_THIRD_PARTY_DIR}/lodepng/lodepng.c")
set_source_files_properties("${VONDREL_THIRD_PARTY_DIR}/lodepng/lodepng.c" PROPERTIES LANGUAGE CXX)
target_compile_definitions(lodepng PUBLIC LODEPNG_NO_COMPILE_ENCODER LODEPNG_NO_COMPILE_DISK)
target_include_directories(lodepng SYSTEM PUBLIC "${VONDREL_THIRD_PARTY_DIR}/lodepng")
