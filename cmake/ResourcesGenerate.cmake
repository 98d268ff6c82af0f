# Build step of vondrel_resources (Resources.cmake): writes the source that assembles the resource files
# into the executable and defines `vondrel::bundledResources` over them, and a depfile that names every
# file and directory read, so that the build runs this again when one is added, removed or changed.
#   cmake -DMANIFEST=<manifest.cmake> -DOUTPUT=<source.cpp> -DDEPFILE=<file.d> -P ResourcesGenerate.cmake
# The manifest sets package_count and, per package i, package_<i>_name, package_<i>_dirs (trees) and
# package_<i>_files (pairs of file and resource path).
cmake_minimum_required(VERSION 3.25)
include(${MANIFEST})

# The text as a C++ string literal's contents.
function(cxx_escape out text)
  string(REPLACE [[\]] [[\\]] text "${text}")
  string(REPLACE [["]] [[\"]] text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The text as a file name in a depfile: blanks, "#" and "$" escaped as make and Ninja read them.
function(dep_escape out text)
  string(REPLACE " " [[\ ]] text "${text}")
  string(REPLACE "#" [[\#]] text "${text}")
  string(REPLACE "$" "$$" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(check_name name)
  if(name MATCHES "[\n\r\t]")
    message(FATAL_ERROR "Resource names with line breaks or tabs cannot be embedded: ${name}")
  endif()
endfunction()

set(deps ${MANIFEST})
set(blobs "")
set(declarations "")
set(tables "")
set(package_list "")
set(package_names "")
set(n 0)
if(NOT package_count)
  set(package_count 0)
endif()
math(EXPR last "${package_count} - 1")
set(indices "")
if(package_count GREATER 0)
  foreach(i RANGE 0 ${last})
    list(APPEND indices ${i})
  endforeach()
endif()
# Adds one resource path of the current package with its file; a path may be given once. A macro, so
# that `paths` and the file variables land in the caller's scope.
macro(add_resource rel file)
  if("${rel}" IN_LIST paths)
    message(FATAL_ERROR "Resource ${rel} is given twice in package ${name}")
  endif()
  list(APPEND paths "${rel}")
  string(MD5 key "${rel}")
  set(file_${key} "${file}")
endmacro()

foreach(i IN LISTS indices)
  set(name "${package_${i}_name}")
  if(name IN_LIST package_names)
    message(FATAL_ERROR "Resource package ${name} is given twice")
  endif()
  list(APPEND package_names "${name}")

  # Every resource path of the package, each with its file under a variable named by position.
  set(paths "")
  foreach(dir IN LISTS package_${i}_dirs)
    if(NOT IS_DIRECTORY "${dir}")
      message(FATAL_ERROR "Resource directory ${dir} does not exist")
    endif()
    list(APPEND deps "${dir}")
    file(GLOB_RECURSE found LIST_DIRECTORIES true RELATIVE "${dir}" "${dir}/*")
    foreach(rel IN LISTS found)
      if(IS_DIRECTORY "${dir}/${rel}")
        list(APPEND deps "${dir}/${rel}")
        continue()
      endif()
      # CMake splits names at ";" and reads a backslash as a separator: such a name comes back mangled.
      if(NOT EXISTS "${dir}/${rel}")
        message(FATAL_ERROR "A resource name under ${dir} holds \";\" or a backslash (read as ${rel})")
      endif()
      add_resource("${rel}" "${dir}/${rel}")
    endforeach()
  endforeach()
  set(pairs ${package_${i}_files})
  list(LENGTH pairs pair_count)
  while(pair_count GREATER 0)
    list(POP_FRONT pairs file rel)
    math(EXPR pair_count "${pair_count} - 2")
    if(NOT EXISTS "${file}" OR IS_DIRECTORY "${file}")
      message(FATAL_ERROR "Resource file ${file} does not exist")
    endif()
    add_resource("${rel}" "${file}")
  endwhile()

  # Byte order, as the lookup's binary search expects (the generated static_assert checks it again).
  list(SORT paths COMPARE STRING CASE SENSITIVE)
  set(entries "")
  foreach(rel IN LISTS paths)
    check_name("${rel}")
    string(MD5 key "${rel}")
    set(file "${file_${key}}")
    check_name("${file}")
    list(APPEND deps "${file}")
    file(SIZE "${file}" size)
    file(MD5 "${file}" hash)
    set(label vondrel_resource_${n})
    cxx_escape(c_rel "${rel}")
    # The file name passes through two string syntaxes: the assembler's inside the C++ literal.
    cxx_escape(as_file "${file}")
    cxx_escape(c_as_file "${as_file}")
    string(APPEND blobs "    // ${c_rel}: ${size} bytes, MD5 ${hash}
    \".balign 16\\n\"
    \"${label}:\\n\"
    \".incbin \\\"${c_as_file}\\\"\\n\"
    \".if . - ${label} != ${size}\\n\"
    \".error \\\"a resource file changed its size while the build read it\\\"\\n\"
    \".endif\\n\"
")
    string(APPEND declarations "extern \"C\" const char ${label}[];\n")
    string(APPEND entries "    {\"${c_rel}\", {${label}, ${size}}},\n")
    math(EXPR n "${n} + 1")
  endforeach()

  cxx_escape(c_name "${name}")
  if(entries STREQUAL "")
    string(APPEND package_list "    {\"${c_name}\", {}},\n")
  else()
    string(APPEND tables "constexpr ResourceFile package_${i}[] = {\n${entries}};\n")
    string(APPEND tables "static_assert(IsSortedByPath(package_${i}), \"paths out of byte order or given twice\");\n\n")
    string(APPEND package_list "    {\"${c_name}\", package_${i}},\n")
  endif()
endforeach()

set(source "// Generated by cmake/ResourcesGenerate.cmake from ${MANIFEST}: do not edit.
// The resource files' bytes, assembled into read-only data, and the table that names them.
#include \"resources.hpp\"

")
if(NOT blobs STREQUAL "")
  string(APPEND source "#ifdef _WIN32
#define VONDREL_RESOURCE_SECTION \".section .rdata,\\\"dr\\\"\\n\"
#else
#define VONDREL_RESOURCE_SECTION \".section .rodata\\n\"
#endif

// The compiler expects .text after top-level assembly; COFF has no section stack to restore it.
asm(VONDREL_RESOURCE_SECTION
${blobs}    \".text\\n\");

${declarations}
")
endif()
string(APPEND source "namespace vondrel {

namespace {

${tables}")
if(package_list STREQUAL "")
  string(APPEND source "}  // namespace

constinit const ResourceTable bundledResources{};
")
else()
  string(APPEND source "constexpr ResourcePackage packages[] = {
${package_list}};

}  // namespace

constinit const ResourceTable bundledResources{packages};
")
endif()
string(APPEND source "
}  // namespace vondrel
")

file(WRITE ${OUTPUT}.tmp "${source}")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)

list(REMOVE_DUPLICATES deps)
dep_escape(target "${OUTPUT}")
set(depfile_text "${target}:")
foreach(dep IN LISTS deps)
  dep_escape(dep "${dep}")
  string(APPEND depfile_text " \\\n  ${dep}")
endforeach()
file(WRITE ${DEPFILE} "${depfile_text}\n")
