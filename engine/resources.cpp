// Lookups in the built-in resource table and the typed loaders. Main thread, load time.
//
// Streams view the table's bytes rather than copy them: the bytes are constant and outlive every
// stream, and no reader writes through a stream.
#include "resources.hpp"

#include <algorithm>  // Required for: lower_bound, stable_sort
#include <set>        // Required for: the names List has seen

#include "core/errors.hpp"
#include "resources/audio.hpp"  // Required for: ReadAU, ReadVorbis
#include "resources/font.hpp"   // Required for: ReadTrueType
#include "resources/mesh.hpp"   // Required for: ReadglTF

namespace vondrel {

namespace {

// The file name of a path: everything after its last "/".
std::string_view fileName(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Where the last extension of a file name starts (its last "."), or npos.
size_t extensionStart(std::string_view name) { return name.rfind('.'); }

std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

// >>table

const ResourcePackage& ResourceTable::package(std::string_view name) const {
  for (const ResourcePackage& p : packages)
    if (p.name == name) return p;
  RaiseKeyError(name);
}

// >>lookup

Stream loadResource_intern(std::string_view path, std::string_view package) {
  std::span<const ResourceFile> files = bundledResources.package(package).files;
  auto it = std::lower_bound(files.begin(), files.end(), path,
                             [](const ResourceFile& f, std::string_view p) { return f.path < p; });
  if (it == files.end() || it->path != path) RaiseResourceNotFound(path);
  return Stream::View(it->content);
}

Stream LoadResource(std::string_view path, std::string_view package) { return loadResource_intern(path, package); }

// >>listing

std::string normalizeDir(std::string_view directory) {
  // Backslashes first, so ".\levels" and "\levels" lose their lead like "./levels" and "/levels".
  std::string turned(directory);
  std::replace(turned.begin(), turned.end(), '\\', '/');
  std::string_view rest = turned;
  if (rest.starts_with("./")) rest.remove_prefix(2);
  if (rest.starts_with('/')) rest.remove_prefix(1);
  std::string dir(rest);
  if (!dir.empty() && !dir.ends_with('/')) dir += '/';
  return dir;
}

std::vector<ResourceEntry> List(std::string_view directory, std::string_view package) {
  const std::string dir = normalizeDir(directory);
  std::vector<ResourceEntry> entries;
  std::set<std::string, std::less<>> seen;
  for (const ResourceFile& file : bundledResources.package(package).files) {
    if (!file.path.starts_with(dir)) continue;
    std::string_view rest = file.path.substr(dir.size());
    size_t slash = rest.find('/');
    ResourceEntry entry = slash == std::string_view::npos
                              ? ResourceEntry{ResourceEntryKind::File, std::string(rest)}
                              : ResourceEntry{ResourceEntryKind::Directory, std::string(rest.substr(0, slash))};
    if (seen.insert(entry.name).second) entries.push_back(std::move(entry));
  }
  // std::string compares bytes as unsigned char, so non-ASCII names sort after every ASCII name.
  std::stable_sort(entries.begin(), entries.end(), [](const ResourceEntry& a, const ResourceEntry& b) {
    if (a.kind != b.kind) return a.kind < b.kind;
    return a.name < b.name;
  });
  return entries;
}

// >>typed loaders

Font LoadFont(std::string_view path, std::string_view name, float lineHeight,
              std::span<const Rune> additionalCodePoints, std::span<const Rune> charset, std::string_view package) {
  std::string fontName(name);
  if (fontName.empty()) {
    std::string_view file = fileName(path);
    fontName = file.substr(0, extensionStart(file));
  }
  Stream stream = loadResource_intern(path, package);
  std::vector<Rune> glyphSet(charset.begin(), charset.end());
  glyphSet.insert(glyphSet.end(), additionalCodePoints.begin(), additionalCodePoints.end());
  return ReadTrueType(stream, fontName, glyphSet, lineHeight);
}

SoundData LoadAudio(std::string_view path, std::string_view package) {
  std::string_view file = fileName(path);
  size_t dot = extensionStart(file);
  const std::string extension = dot == std::string_view::npos ? std::string() : asciiLower(file.substr(dot));
  // The type is judged before the lookup, so an unsupported path never reaches the table.
  if (extension != ".au" && extension != ".ogg") RaiseUnsupportedAudio(path);
  Stream stream = loadResource_intern(path, package);
  return extension == ".au" ? ReadAU(stream) : ReadVorbis(stream);
}

Config LoadConfig(std::string_view path, std::string_view package) {
  Stream stream = loadResource_intern(path, package);
  std::span<const uint8_t> text = stream.readRest();
  return ReadIni(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), path);
}

std::vector<MeshTree> LoadMeshes(std::string_view path, const MaterialType& materialType, std::string_view package) {
  Stream stream = loadResource_intern(path, package);
  return ReadglTF(stream, materialType);
}

}  // namespace vondrel
