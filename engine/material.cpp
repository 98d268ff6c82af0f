// Material types and instances: construction with its checks, the shader-input check, texts.
#include "material.hpp"

#include "core/errors.hpp"

namespace vondrel {

// >>instances

MaterialData InitMaterialData(const MaterialType& theType, std::string name, const NamedTable<DataList>& attributes) {
  // Only an empty name is replaced. For a type named "text" the result is "material instance of
  // 'text'".
  if (name.empty()) name = "material instance of '" + theType.name + "'";
  // Checks only the names the type declares, one at a time. The first one that is missing or has
  // another DataType raises, and no instance is made.
  for (const auto& [matName, declared] : theType.attributes) {
    const DataList* given = attributes.find(matName);
    Assert(given != nullptr, {"material", 81, 5}, "attributes.contains(matName)",
           "missing material attribute '" + matName + "' for " + std::string(toString(declared)));
    Assert(given->theType == declared, {"material", 82, 5}, "attributes[matName].theType == theType");
  }
  // The instance stores theType by value and a copy of the whole attribute table, including
  // entries the type does not declare.
  auto material = std::make_shared<MaterialDataObject>();
  material->theType = theType;
  material->name = std::move(name);
  material->attributes = attributes;
  return material;
}

MaterialData InitMaterialData(const MaterialType& theType, std::string name, std::span<const NamedDataList> attributes) {
  NamedTable<DataList> table;
  // Pairs go into the table in order, so ["color", X] followed by ["color", Y] leaves Y for
  // "color" before the declared attributes are checked.
  for (const auto& [valueName, list] : attributes) table.set(valueName, list);
  return InitMaterialData(theType, std::move(name), table);
}

MaterialData InitMaterialData(const MaterialType& theType, std::string name,
                              std::initializer_list<NamedDataList> attributes) {
  // Wraps the braced list in a span, so all three forms share one check path.
  return InitMaterialData(theType, std::move(name), std::span<const NamedDataList>(attributes.begin(), attributes.size()));
}

// False both when the name is absent and when it is present with another DataType, for example
// "color" held as Vec3F32 while the attribute asks for Vec4F32.
bool HasMatchingAttribute(const MaterialDataObject& material, const ShaderAttribute& attribute) {
  const DataList* value = material.attributes.find(attribute.name);
  return value != nullptr && value->theType == attribute.theType;
}

// Returns a copy. A later ClearDirtyAttributes does not empty a list already handed out.
std::vector<std::string> DirtyAttributes(const MaterialDataObject& material) { return material.dirtyAttributes; }

void ClearDirtyAttributes(MaterialDataObject& material) { material.dirtyAttributes.clear(); }

// >>shader check

void AssertCanRender(std::string_view shaderName, std::span<const ShaderAttribute> inputs,
                     const MaterialType& materialType) {
  const std::string shader(shaderName);
  // Inputs are checked in the order the shader gives them. The first one that is absent or has
  // another type raises, so later inputs go unchecked.
  for (const ShaderAttribute& attr : inputs) {
    const std::string inputType(toString(attr.theType));
    if (attr.perInstance) {
      // Only per-instance inputs are exempt by these names. A per-vertex input named "transform"
      // still has to be among the type's vertex attributes.
      if (attr.name == "transform" || attr.name == "materialIndex") continue;  // the renderer's own
      const DataType* have = materialType.instanceAttributes.find(attr.name);
      Assert(have != nullptr, {"material", 60, 7}, "materialType.instanceAttributes.contains(attr.name)",
             "MaterialType '" + materialType.name + "' requires instance attribute '" + attr.name +
                 "' in order to be renderable with the assigned shader '" + shader + "'");
      Assert(*have == attr.theType, {"material", 61, 7}, "materialType.instanceAttributes[attr.name] == attr.theType",
             "Instance attribute '" + attr.name + "' of MaterialType '" + materialType.name + "' is of type " +
                 std::string(toString(*have)) + " but assigned shader '" + shader + "' declares type '" + inputType +
                 "'");
    } else {
      // Vertex inputs are looked up only in vertexAttributes. A name the type declares only as an
      // instance attribute fails here.
      const DataType* have = materialType.vertexAttributes.find(attr.name);
      Assert(have != nullptr, {"material", 63, 7}, "materialType.vertexAttributes.contains(attr.name)",
             "MaterialType '" + materialType.name + "' requires vertex attribute '" + attr.name +
                 "' in order to be renderable with the assigned shader '" + shader + "'");
      Assert(*have == attr.theType, {"material", 64, 7}, "materialType.vertexAttributes[attr.name] == attr.theType",
             "Vertex attribute '" + attr.name + "' of MaterialType '" + materialType.name + "' is of type " +
                 std::string(toString(*have)) + " but assigned shader '" + shader + "' declares type '" + inputType +
                 "'");
    }
  }
}

// >>texts

std::string toString(const MaterialType& materialType) { return materialType.name; }

std::string toString(const MaterialDataObject& material) {
  std::string out = material.name + ": [";
  bool first = true;
  // An instance with no values prints as "<name>: []". Separators go only between entries.
  for (const auto& [valueName, list] : material.attributes) {
    if (!first) out += ", ";
    first = false;
    out += valueName;
    out += ": ";
    out += toString(list);
  }
  out += ']';
  return out;
}

}  // namespace vondrel
