// A lab's photograph as the tool reads it: JPEG, PNG or BMP, any size within the
// limits below, turned upright as its EXIF orientation says and into grey.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace stimuli {

// Limits checked before a picture is decoded, so that memory stays bounded (a
// 40-megapixel photograph takes about 160 MB decoded and as much again in grey).
constexpr std::int64_t kMaxPhotoFileBytes = 256LL << 20;
constexpr std::int64_t kMaxPhotoPixels = 40'000'000;

// Grey levels 0 to 255 (luma of the encoded values: 0.299 R + 0.587 G + 0.114 B),
// top row first.
struct GreyPhoto {
    int width = 0, height = 0;
    std::vector<float> grey;
    float at(int x, int y) const { return grey[static_cast<size_t>(y) * width + x]; }
};

// Reads and decodes the photograph at `path`; "" or what is wrong with it.
std::string LoadPhoto(const std::string& path, GreyPhoto& photo);

// The orientation tag (1 to 8) of a JPEG's EXIF block; 1 when there is none or
// the block is unreadable.
int ExifOrientation(const std::uint8_t* data, size_t size);

// Whether a JPEG's markers run to its end-of-image marker; "" or what is missing.
std::string JpegTruncation(const std::uint8_t* data, size_t size);

// Turns a photograph stored in EXIF orientation `orientation` upright.
void ApplyOrientation(GreyPhoto& photo, int orientation);

}  // namespace stimuli
