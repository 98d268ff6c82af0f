// The one translation unit that holds the stb_vorbis decoder; everyone else includes the header with
// STB_VORBIS_HEADER_ONLY. Kept apart so that the decoder's macros and static helpers stay out of the
// readers' code.
#include <stb/stb_vorbis.h>
