// The implementations of the stb libraries the tool uses (Debian's libstb-dev:
// header-only, so they build into the Windows console tool as well). Compiled
// on their own, with their own warnings.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO  // files are read by the tool, with its size limit
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#include <stb_image.h>

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
