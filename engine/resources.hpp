// The resources built into the program: the constant table `bundledResources` (package name → path →
// bytes), the lookup of one file, the listing of a directory, and the typed loaders that hand a file to
// its reader (font, sound, ini text, glTF model).
//
// The table is made when the program is built: cmake/Resources.cmake's vondrel_resources(<target>
// PACKAGE <name> DIR <dir> ...) assembles every file of the directory trees into the target and
// generates the definition of `bundledResources` beside them. An executable that links the lookups
// below without that call fails to link on `vondrel::bundledResources`. Nothing is read from disk, and
// the table never changes, so the lookups need no lock.
//
// Paths are relative, "/"-separated and compared exactly (case-sensitive, no normalisation); a
// directory is only the common prefix of the paths below it. A stream over a resource views the
// table's bytes in place: they are constant and live as long as the program.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/audiotypes.hpp"
#include "core/fonttypes.hpp"
#include "core/ini.hpp"
#include "core/stream.hpp"
#include "core/unicode.hpp"
#include "material.hpp"
#include "mesh.hpp"

namespace vondrel {

// >>table

struct ResourceFile {
  std::string_view path;     // within its package, e.g. "levels/chaos/config.ini"
  std::string_view content;  // the file's bytes
};

struct ResourcePackage {
  std::string_view name;
  std::span<const ResourceFile> files;  // sorted by path in byte order, each path once
};

// Packages in the order the build named them; a program has few, so they are searched in turn.
struct ResourceTable {
  std::span<const ResourcePackage> packages;

  // "KeyError" "key not found: <name>" when the table has no such package.
  const ResourcePackage& package(std::string_view name) const;
};

// The files of a package are found by binary search; the generated table proves its order with this
// at compile time.
constexpr bool IsSortedByPath(std::span<const ResourceFile> files) {
  for (size_t i = 1; i < files.size(); ++i)
    if (!(files[i - 1].path < files[i].path)) return false;
  return true;
}

// Defined by the source that vondrel_resources generates for the executable.
extern const ResourceTable bundledResources;

// >>lookup

// A stream over the file at path in package. "KeyError" for an unknown package, "Exception"
// "Resource <path> not found" for a path the package lacks.
Stream loadResource_intern(std::string_view path, std::string_view package);
Stream LoadResource(std::string_view path, std::string_view package);

// >>listing

enum class ResourceEntryKind : uint8_t { File = 0, Directory = 1 };  // listed in this order

struct ResourceEntry {
  ResourceEntryKind kind;
  std::string name;  // one path component

  friend bool operator==(const ResourceEntry&, const ResourceEntry&) = default;
};

// The directory as List matches it: backslashes turned into "/", then without a leading "./" and then
// "/", and ending in "/" unless it is empty (the whole package).
std::string normalizeDir(std::string_view directory);

// The entries directly under directory: files before directories, each kind by name in byte order,
// every name once. A directory that holds nothing gives no entries; an unknown package "KeyError".
std::vector<ResourceEntry> List(std::string_view directory, std::string_view package);

// >>typed loaders

// The font of the resource at path, rasterised at lineHeight pixels for the glyph set charset followed
// by additionalCodePoints. An empty name becomes the path's file name without its last extension.
Font LoadFont(std::string_view path, std::string_view name, float lineHeight,
              std::span<const Rune> additionalCodePoints, std::span<const Rune> charset, std::string_view package);

// The sound of the resource at path; its extension, in any case, chooses the reader: ".au" or ".ogg".
// Any other extension raises "Unsupported audio file type: <path>" before the lookup.
SoundData LoadAudio(std::string_view path, std::string_view package);

// The resource's ini text, read under the name path.
Config LoadConfig(std::string_view path, std::string_view package);

// The trees of the binary glTF resource, drawn with materials of materialType.
std::vector<MeshTree> LoadMeshes(std::string_view path, const MaterialType& materialType, std::string_view package);

}  // namespace vondrel
