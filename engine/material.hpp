// Material types and material instances.
//
// A MaterialType says which vertex and instance attributes a mesh drawn with it must carry and which
// values each of its instances must give; a MaterialData is one shared instance with its values and
// the names of the values changed since the last upload. The check of a shader's inputs against a
// type (AssertCanRender) is here too; everything else about shaders and the GPU is the renderer's.
//
// Changing a material value: there is no setter. Write into the value's DataList in `attributes`
// (it shares its sequence with the table entry), then MarkChanged(material.dirtyAttributes, name).
#pragma once

#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/dynamic_arrays.hpp"
#include "core/gpu_types.hpp"
#include "namedtable.hpp"

namespace vondrel {

struct MaterialType {
  std::string name;
  NamedTable<DataType> vertexAttributes;    // per-vertex inputs a mesh of this type must have
  NamedTable<DataType> instanceAttributes;  // per-instance inputs a mesh of this type must have
  NamedTable<DataType> attributes;          // values each instance of the type must give

  // Equal names and the same entries in each table, whatever their order.
  friend bool operator==(const MaterialType&, const MaterialType&) = default;
};

// Positions only, and the "transform" instance attribute that the renderer supplies.
inline const MaterialType EMPTY_MATERIAL = {
    "empty material",
    {{"position", DataType::Vec3F32}},
    {{"transform", DataType::Mat4F32}},
    {},
};

struct MaterialDataObject {
  MaterialType theType;                  // a copy of the type it instantiates
  std::string name;
  NamedTable<DataList> attributes;       // the values, one list per name
  std::vector<std::string> dirtyAttributes;  // changed since the last upload, each once, first change first
};

// One instance is shared by every mesh that uses it.
using MaterialData = std::shared_ptr<MaterialDataObject>;

using NamedDataList = std::pair<std::string, DataList>;

// An empty name becomes "material instance of '<type name>'". Every value the type declares must be
// given with the declared type; values the type does not declare are kept. The lists share their
// values with the caller's.
MaterialData InitMaterialData(const MaterialType& theType, std::string name, const NamedTable<DataList>& attributes);
// The pair form: a later pair of a name replaces an earlier one.
MaterialData InitMaterialData(const MaterialType& theType, std::string name, std::span<const NamedDataList> attributes);
MaterialData InitMaterialData(const MaterialType& theType, std::string name = {},
                              std::initializer_list<NamedDataList> attributes = {});

// Every input of the shader must be served by the type: per-vertex inputs by its vertex attributes,
// per-instance inputs by its instance attributes, except "transform" and "materialIndex" per instance,
// which the renderer supplies. Raises the assertion of the first input that is not.
void AssertCanRender(std::string_view shaderName, std::span<const ShaderAttribute> inputs,
                     const MaterialType& materialType);

// The same for a shader configuration: anything with a `name` (its text form) and its `inputs`.
template <class ShaderConfig>
  requires requires(const ShaderConfig& c) {
    { c.name } -> std::convertible_to<std::string_view>;
    c.inputs;
  }
void AssertCanRender(const ShaderConfig& shader, const MaterialType& materialType) {
  AssertCanRender(std::string_view(shader.name), std::span<const ShaderAttribute>(shader.inputs), materialType);
}

// The material has a value of the attribute's name and DataType.
bool HasMatchingAttribute(const MaterialDataObject& material, const ShaderAttribute& attribute);

std::vector<std::string> DirtyAttributes(const MaterialDataObject& material);
void ClearDirtyAttributes(MaterialDataObject& material);

std::string toString(const MaterialType& materialType);  // its name
// "<name>: [color: [...], fontAtlas: [...]]", for debug log lines.
std::string toString(const MaterialDataObject& material);

}  // namespace vondrel
