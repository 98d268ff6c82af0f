# Build-time shader compilation: GLSL 450 sources become headers of SPIR-V words in the build dir.
#
#   vondrel_shaders(<target> [NAMESPACE <ns>] SOURCES <file.vert|file.frag>...)
#
# Each source <dir>/<name>.<stage> (starting with "#version 450") is compiled by glslc (a host program, also in the cross-build) for
# Vulkan 1.3 and turned into <build>/shaders/<name>_<stage>.hpp, which defines
#   inline constexpr uint32_t <name>_<stage>[] = { ...SPIR-V words... };
# in the namespace (default vondrel::shaders). The target gets <build> on its include path, so code
# includes "shaders/<name>_<stage>.hpp". Included GLSL files are tracked through glslc's depfile.

find_program(GLSLC_EXECUTABLE glslc REQUIRED)

set(VONDREL_SHADER_WRAP_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/ShaderHeader.cmake")

function(vondrel_shaders target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "NAMESPACE" "SOURCES")
  if(NOT arg_NAMESPACE)
    set(arg_NAMESPACE vondrel::shaders)
  endif()
  set(out_root "${CMAKE_CURRENT_BINARY_DIR}/${target}_shaders")
  set(headers)
  foreach(source IN LISTS arg_SOURCES)
    get_filename_component(source_abs "${source}" ABSOLUTE)
    get_filename_component(name "${source_abs}" NAME_WE)
    get_filename_component(ext "${source_abs}" LAST_EXT)
    string(SUBSTRING "${ext}" 1 -1 stage)
    set(symbol "${name}_${stage}")
    string(MAKE_C_IDENTIFIER "${symbol}" symbol)
    set(words "${out_root}/shaders/${symbol}.words")
    set(header "${out_root}/shaders/${symbol}.hpp")
    file(RELATIVE_PATH source_rel "${PROJECT_SOURCE_DIR}" "${source_abs}")
    add_custom_command(
      OUTPUT "${header}"
      COMMAND "${GLSLC_EXECUTABLE}" --target-env=vulkan1.3 -Werror -mfmt=num
              -MD -MF "${words}.d" -MT "${header}" -o "${words}" "${source_abs}"
      COMMAND "${CMAKE_COMMAND}" -DWORDS=${words} -DHEADER=${header} -DSYMBOL=${symbol}
              -DNAMESPACE=${arg_NAMESPACE} -DSOURCE=${source_rel} -P "${VONDREL_SHADER_WRAP_SCRIPT}"
      MAIN_DEPENDENCY "${source_abs}"
      DEPENDS "${VONDREL_SHADER_WRAP_SCRIPT}"
      DEPFILE "${words}.d"
      COMMENT "glslc ${source_rel}"
      VERBATIM)
    list(APPEND headers "${header}")
  endforeach()
  target_sources(${target} PRIVATE ${headers})
  target_include_directories(${target} PRIVATE "${out_root}")
endfunction()
