/*
 * Tests the choice of a graphics device and its queue families against synthetic device
 * descriptions instead of a driver. The gpu helper builds the GpuFacts values that the rating,
 * choosing and family-picking functions read, and each test runs a table of cases under
 * SCOPED_TRACE so a failure names its case. The ratings form a ladder by device type, with -1 for
 * a device that lacks the swapchain extension or a family that both draws and presents. The best
 * rating wins, the earlier of equal ratings wins, and a best rating below zero trips an assertion.
 * Surface-format matching, debug logging of the reasons and handle assertions are checked too.
 */
#include "vulkan/physicaldevice.hpp"

#include <gtest/gtest.h>

#include "support/expect_error.hpp"
#include "support/log_capture.hpp"

namespace vondrel {
namespace {

// Short aliases for the device-type enumerators, so each case in the tables below fits on one
// line.
constexpr auto DISCRETE = VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU;
constexpr auto INTEGRATED = VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU;
constexpr auto VIRTUAL = VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU;
constexpr auto CPU = VK_PHYSICAL_DEVICE_TYPE_CPU;
constexpr auto OTHER = VK_PHYSICAL_DEVICE_TYPE_OTHER;

// A synthetic GPU: one family that draws and presents, and the swapchain extension, unless told otherwise.
GpuFacts gpu(std::string name, VkPhysicalDeviceType type, bool swapchain = true,
             std::vector<FamilyFacts> families = {{0, true, true}}) {
  GpuFacts g;
  g.name = std::move(name);
  g.devicetype = type;
  g.families = std::move(families);
  // Every synthetic GPU carries this unrelated extension, so a device built without the swapchain
  // extension still has a non-empty list and is disqualified only by the missing name.
  g.extensions = {"VK_KHR_maintenance1"};
  if (swapchain) g.extensions.push_back("VK_KHR_swapchain");
  return g;
}

// Qualified devices rate 4, 3, 2, 1 and 0 by type. Every disqualified case uses DISCRETE, the top
// type, to show that -1 overrides the type entirely.
TEST(GpuRating, ByTypeWhenQualified) {
  const std::pair<GpuFacts, double> cases[] = {
      {gpu("discrete", DISCRETE), 4.0},
      {gpu("integrated", INTEGRATED), 3.0},
      {gpu("virtual", VIRTUAL), 2.0},
      {gpu("cpu", CPU), 1.0},
      {gpu("other", OTHER), 0.0},
      {gpu("no swapchain", DISCRETE, false), -1.0},
      {gpu("no families", DISCRETE, true, {}), -1.0},
      // Drawing and presenting on different families does not qualify: one family must do both.
      {gpu("split", DISCRETE, true, {{0, true, false}, {1, false, true}}), -1.0},
      {gpu("present only", DISCRETE, true, {{0, false, true}}), -1.0},
  };
  // The pair is unpacked per case, and the trace names the GPU, so a wrong rating reports which
  // synthetic device produced it.
  for (const auto& [facts, rating] : cases) {
    SCOPED_TRACE(facts.name);
    EXPECT_EQ(RateGraphics(facts), rating);
  }
}

// ChooseBestGraphics returns an index into the list. For example, a swapchain-less discrete GPU
// rates -1 and a CPU rates 1, so index 1 wins. A lone other-type device rates 0 and is still
// chosen, because only a negative best value fails.
TEST(GpuChoice, BestRatedFirstOfEqualsWins) {
  struct Case {
    const char* what;
    std::vector<GpuFacts> gpus;
    size_t chosen;
  };
  const Case cases[] = {
      {"discrete after integrated", {gpu("i", INTEGRATED), gpu("d", DISCRETE)}, 1},
      {"discrete before integrated", {gpu("d", DISCRETE), gpu("i", INTEGRATED)}, 0},
      {"two discrete", {gpu("d1", DISCRETE), gpu("d2", DISCRETE)}, 0},
      {"discrete without swapchain loses to a CPU", {gpu("d", DISCRETE, false), gpu("c", CPU)}, 1},
      {"only an other-type device", {gpu("o", OTHER)}, 0},
      {"split families lose to a CPU", {gpu("d", DISCRETE, true, {{0, true, false}, {1, false, true}}), gpu("c", CPU)}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ChooseBestGraphics(c.gpus), c.chosen);
  }
}

// The empty list and a list whose every device rates -1 both leave the best value below zero. The
// expected message quotes the asserted condition `bestVal >= 0`.
TEST(GpuChoice, NoQualifyingDeviceFailsTheAssertion) {
  const std::vector<GpuFacts> cases[] = {{}, {gpu("d", DISCRETE, false), gpu("split", INTEGRATED, true, {})}};
  for (const auto& gpus : cases) {
    // The list size is the only thing that tells the two cases apart in a failure report.
    SCOPED_TRACE(gpus.size());
    test::ExpectError([&] { ChooseBestGraphics(gpus); }, kind::AssertionDefect,
                      "physicaldevice(164, 3) `bestVal >= 0` ");
  }
}

// Each device logs one line with its rating to one decimal place and its reason, in input order,
// and then the chosen device is logged.
TEST(GpuChoice, ReasonsGoToTheDebugLog) {
  std::vector<GpuFacts> gpus{gpu("Big", DISCRETE, false), gpu("Soft", CPU)};
  std::string out = test::CaptureLog(LogLevel::lvlDebug, [&] { ChooseBestGraphics(gpus); });
  EXPECT_EQ(out,
            "DEBUG GPU \"Big\" rated -1.0: no VK_KHR_swapchain\n"
            "DEBUG GPU \"Soft\" rated 1.0: CPU\n"
            "DEBUG Chose GPU \"Soft\"\n");
  // Capturing at warning level yields nothing, so the reasons are logged only at debug level.
  EXPECT_EQ(test::CaptureLog(LogLevel::lvlWarn, [&] { ChooseBestGraphics(gpus); }), "");
}

// Families are walked in the given order. Any family that draws or presents is taken, and the walk
// stops once both abilities have been seen. If both are never seen, the result is empty. For
// example, in the fourth case family 0 is skipped, 1 presents, 2 is skipped and 3 draws, so the
// result is {1, 3}. The last case shows that the result comes out in index order, not in the order
// given.
TEST(QueueChoice, TakesFamiliesUntilDrawingAndPresentingWereSeen) {
  using F = FamilyFacts;
  struct Case {
    const char* what;
    std::vector<F> families;
    std::vector<uint32_t> chosen;
  };
  const Case cases[] = {
      {"graphics only, then present only", {{0, true, false}, {1, false, true}}, {0, 1}},
      {"one family does both, later ones unseen", {{0, true, true}, {1, true, true}, {2, false, true}}, {0}},
      {"two graphics families before the presenting one", {{0, true, false}, {1, true, false}, {2, false, true}}, {0, 1, 2}},
      {"families that do neither are skipped", {{0, false, false}, {1, false, true}, {2, false, false}, {3, true, false}}, {1, 3}},
      {"graphics never presents", {{0, true, false}, {1, true, false}}, {}},
      {"no families", {}, {}},
      {"driver order kept apart from index order", {{3, false, true}, {1, true, false}}, {1, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ChooseGraphicsPresentationFamilies(c.families), c.chosen);
  }
}

// FilterSurfaceFormat picks the first entry that matches both the format and the colour space. The
// second entry has the right format but the wrong colour space, so the third entry is the hit.
TEST(SurfaceFormat, FirstMatchOfFormatAndColourSpaceElseZero) {
  const std::vector<VkSurfaceFormatKHR> formats{
      {VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR},
      {VK_FORMAT_B8G8R8A8_SRGB, VK_COLOR_SPACE_EXTENDED_SRGB_LINEAR_EXT},
      {VK_FORMAT_B8G8R8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR},
  };
  VkSurfaceFormatKHR hit = FilterSurfaceFormat(formats, VK_FORMAT_B8G8R8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR);
  EXPECT_EQ(hit.format, VK_FORMAT_B8G8R8A8_SRGB);
  EXPECT_EQ(hit.colorSpace, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR);
  // No entry has R8G8B8A8_SRGB, so a zeroed VkSurfaceFormatKHR comes back: VK_FORMAT_UNDEFINED and
  // colour space 0.
  VkSurfaceFormatKHR miss = FilterSurfaceFormat(formats, VK_FORMAT_R8G8B8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR);
  EXPECT_EQ(miss.format, VK_FORMAT_UNDEFINED);
  EXPECT_EQ(miss.colorSpace, 0);
}

// Default-constructed instance and device objects carry invalid handles, and each operation
// asserts on its handle before doing anything else.
TEST(PhysicalDevice, OperationsAssertTheirHandles) {
  test::ExpectError([] { GetPhysicalDevices(VulkanInstance{}); }, kind::AssertionDefect,
                    "physicaldevice(52, 3) `instance.vk.Valid` ");
  test::ExpectError([] { rateGraphics(PhysicalDevice{}); }, kind::AssertionDefect,
                    "physicaldevice(138, 3) `device.vk.Valid` ");
  PhysicalDevice noSurface;
  // A non-null fake handle gets rateGraphics past the device check, so it fails on the next
  // assertion, the one on the surface.
  noSurface.vk = reinterpret_cast<VkPhysicalDevice>(uintptr_t{0x1000});
  test::ExpectError([&] { rateGraphics(noSurface); }, kind::AssertionDefect,
                    "physicaldevice(139, 3) `device.surface.Valid` ");
}

}  // namespace
}  // namespace vondrel
