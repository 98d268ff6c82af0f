// The Windows build's PNG decoder: there is no lodepng for mingw, so every PNG is refused plainly.
#include "core/errors.hpp"
#include "resources/png_decoder.hpp"

namespace vondrel {

Image<RGBAPixel> DecodePNG(std::span<const uint8_t>) {
  RaiseException("Unsupported feature: PNG images (this build has no PNG decoder)");
}

}  // namespace vondrel
