/*
 * Checks the instance-level helpers without creating an instance: how the extension and layer
 * lists are built, how enumerated extension names are read, how message types are written as text,
 * and how the default debug callback behaves. The callback tests show that logging happens inside
 * the callback, while an error is only recorded there and raised later by RaisePendingDebugError,
 * which then clears it.
 */
#include "vulkan/instance.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/vulkanExtensions.hpp"
#include "support/expect_error.hpp"
#include "support/log_capture.hpp"
#include "vulkan/fake_commands.hpp"

namespace vondrel {
namespace {

using Names = std::vector<std::string>;

TEST(InstanceExtensions, PlatformSurfaceThenSurfaceThenExtrasDuplicatesKept) {
  // The expected lists hold only this first platform entry, so they match only where the platform
  // requires a single extension.
  const std::string platform(REQUIRED_PLATFORM_EXTENSIONS[0]);
  EXPECT_EQ(InstanceExtensionsToEnable(Names{}), (Names{platform, "VK_KHR_surface"}));
  // Extras come after the two fixed names and are never deduplicated, so a wished VK_KHR_surface
  // appears twice.
  EXPECT_EQ(InstanceExtensionsToEnable(Names{"VK_EXT_debug_utils", "VK_KHR_surface"}),
            (Names{platform, "VK_KHR_surface", "VK_EXT_debug_utils", "VK_KHR_surface"}));
}

// A name field filled to its end without NUL is a broken record: it reads as the empty name, never as
// the bytes that follow it.
TEST(InstanceExtensions, NameFieldWithoutNulReadsAsEmpty) {
  // The unary plus turns the capture-less lambda into a plain function pointer, and the lambda
  // answers both calls of the two-step enumeration.
  test::FakeCommand fake(vkEnumerateInstanceExtensionProperties,
                         +[](const char*, uint32_t* count, VkExtensionProperties* properties) {
                           // A null array is the count query, and it reports two records.
                           if (properties == nullptr) {
                             *count = 2;
                             return VK_SUCCESS;
                           }
                           properties[0] = {};
                           // All of the name's bytes become 'x', leaving no terminator anywhere in
                           // the field.
                           std::memset(properties[0].extensionName, 'x', sizeof properties[0].extensionName);
                           properties[0].specVersion = 0x7a7a7a7a;  // what a reader past the field would see
                           properties[1] = {};
                           std::strcpy(properties[1].extensionName, "VK_KHR_surface");
                           return VK_SUCCESS;
                         });
  // The unterminated record gives an empty name, and the record after it is still read correctly.
  EXPECT_EQ(GetInstanceExtensions(), (Names{"", "VK_KHR_surface"}));
}

TEST(InstanceLayers, UnavailableLayersAreDroppedInWishedOrder) {
  Names available{"VK_LAYER_MESA_overlay", "VK_LAYER_KHRONOS_validation"};
  // The result follows the wished order rather than the available order, and the uninstalled layer
  // is dropped.
  EXPECT_EQ(LayersToEnable(Names{"VK_LAYER_KHRONOS_validation", "VK_LAYER_NOT_INSTALLED", "VK_LAYER_MESA_overlay"},
                           available),
            (Names{"VK_LAYER_KHRONOS_validation", "VK_LAYER_MESA_overlay"}));
  // When no wished layer is available the result is an empty list, not an error.
  EXPECT_TRUE(LayersToEnable(Names{"VK_LAYER_NOT_INSTALLED"}, available).empty());
}

TEST(DebugMessenger, WithoutInstanceFailsItsAssertion) {
  // A default VulkanInstance fails the handle check, so no messenger is created.
  test::ExpectError([] { CreateDebugMessenger(VulkanInstance{}); }, kind::AssertionDefect,
                    "instance(122, 3) `instance.vk.Valid` ");
}

TEST(DebugMessenger, MessageTypesText) {
  EXPECT_EQ(MessageTypesText(0), "{}");
  EXPECT_EQ(MessageTypesText(VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT), "{Validation}");
  // Several bits are joined with commas in the order of their bit values: General 1, Performance
  // 4, DeviceAddressBinding 8.
  EXPECT_EQ(MessageTypesText(VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT |
                             VK_DEBUG_UTILS_MESSAGE_TYPE_DEVICE_ADDRESS_BINDING_BIT_EXT),
            "{General, Performance, DeviceAddressBinding}");
}

// Only the message is set in the callback data, and the type is always Validation with null user
// data, which fixes the "{Validation}" prefix in every expected line.
VkBool32 callDefault(VkDebugUtilsMessageSeverityFlagBitsEXT severity, const char* message) {
  VkDebugUtilsMessengerCallbackDataEXT data{};
  data.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CALLBACK_DATA_EXT;
  data.pMessage = message;
  return defaultDebugCallback(severity, VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT, &data, nullptr);
}

TEST(DebugCallback, LogsEachSeverityAtItsLevelAndAnswersFalse) {
  struct Case {
    VkDebugUtilsMessageSeverityFlagBitsEXT severity;
    LogLevel filter;
    const char* logged;
  };
  // Verbose is logged as DEBUG, and under the lvlWarn filter the INFO line disappears while WARN
  // stays.
  const Case cases[] = {
      {VK_DEBUG_UTILS_MESSAGE_SEVERITY_VERBOSE_BIT_EXT, LogLevel::lvlAll, "DEBUG {Validation}: m\n"},
      {VK_DEBUG_UTILS_MESSAGE_SEVERITY_INFO_BIT_EXT, LogLevel::lvlAll, "INFO {Validation}: m\n"},
      {VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT, LogLevel::lvlAll, "WARN {Validation}: m\n"},
      {VK_DEBUG_UTILS_MESSAGE_SEVERITY_INFO_BIT_EXT, LogLevel::lvlWarn, ""},
      {VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT, LogLevel::lvlWarn, "WARN {Validation}: m\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    // Starting at VK_TRUE makes the check below prove that the callback itself answered VK_FALSE.
    VkBool32 answer = VK_TRUE;
    std::string out = test::CaptureLog(c.filter, [&] { answer = callDefault(c.severity, "m"); });
    EXPECT_EQ(out, c.logged);
    EXPECT_EQ(answer, VK_FALSE);
    // Severities below error never leave a pending error behind.
    EXPECT_FALSE(DebugErrorPending());
  }
}

// The callback runs inside the driver's C frames: an error message must not unwind through them. It
// is recorded and raised once the Vulkan call is back in our code.
TEST(DebugCallback, ErrorIsRecordedInTheCallbackAndRaisedAfterwards) {
  VkBool32 answer = VK_TRUE;
  std::string out = test::CaptureLog(LogLevel::lvlWarn, [&] {
    answer = callDefault(VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT, "first");
    callDefault(VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT, "second");
  });
  EXPECT_EQ(answer, VK_FALSE);
  // Both errors are logged, but only the first is kept as pending: the raised text below has no
  // "second".
  EXPECT_EQ(out, "ERROR {Validation}: first\nERROR {Validation}: second\n");
  ASSERT_TRUE(DebugErrorPending());
  // The raised message is the Vulkan call's name, a newline, then the types and the recorded
  // message.
  test::ExpectError([] { RaisePendingDebugError("vkCreateFence"); }, kind::Exception,
                    "vkCreateFence\n{Validation}: first");
  EXPECT_FALSE(DebugErrorPending());
  // Raising clears the record, so a second raise does nothing.
  EXPECT_NO_THROW(RaisePendingDebugError("vkCreateFence"));
}

TEST(DebugCallback, SeverityOutsideTheTableIsAMissingKey) {
  // Severity 2 matches none of the severity bits, yet the callback still returns VK_FALSE; the
  // failed lookup is recorded and raised afterwards as a KeyError prefixed with the call name.
  EXPECT_EQ(callDefault(static_cast<VkDebugUtilsMessageSeverityFlagBitsEXT>(2), "odd"), VK_FALSE);
  test::ExpectError([] { RaisePendingDebugError("vkQueueSubmit"); }, kind::KeyError,
                    "vkQueueSubmit\nkey not found: 2");
}

}  // namespace
}  // namespace vondrel
