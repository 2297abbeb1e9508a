/*
 * Turns a picture file into an upright grey photograph, putting cheap checks in front of the
 * costly decoding. LoadPhoto reads the file under a size limit, takes the dimensions from the raw
 * header, turns away what the decoder cannot handle or what is cut off, then decodes, converts to
 * grey and rotates. One walker over the JPEG segments answers three questions: the frame size, the
 * EXIF orientation and where the compressed data begins. Problems travel as text that continues a
 * sentence after the file's name, and an empty string means success.
 */
#include "photo.h"

#include <stb_image.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "file_names.h"

namespace stimuli {

namespace {

// The third 0xFF belongs to the marker that must follow the start-of-image pair FF D8. Data
// shorter than three bytes gives false before anything is read.
bool IsJpeg(const std::uint8_t* data, size_t size) {
    return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

std::uint32_t BigEndian16(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 8 | p[1];
}

// Markers without a length: the restart markers, SOI, EOI and TEM.
bool IsStandalone(std::uint8_t marker) {
    return (marker >= 0xD0 && marker <= 0xD9) || marker == 0x01;
}

// Walks the segments in front of the first SOS; calls `segment` with each
// marker and its payload. Returns the offset just after the SOS header, or 0
// if the data ends (or goes wrong) before it.
template <typename Segment>
size_t WalkJpegHeaders(const std::uint8_t* data, size_t size, Segment segment) {
    // The walk starts behind the two-byte start-of-image marker and does not look at it, so
    // callers establish with IsJpeg that it is there.
    size_t at = 2;
    while (at + 4 <= size) {
        if (data[at] != 0xFF)
            return 0;
        std::uint8_t marker = data[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (IsStandalone(marker)) {
            at += 2;
            continue;
        }
        // The length counts its own two bytes but not the marker: a value of 16 means 14 payload
        // bytes and a step of 18 to the next marker. Below 2 the subtraction for the payload would
        // wrap round, and a segment reaching past the end would let the callback read outside the
        // data.
        size_t length = BigEndian16(data + at + 2);
        if (length < 2 || at + 2 + length > size)
            return 0;
        // The callback sees the SOS segment too and has no way to end the walk, so a callback that
        // wants the first match keeps its own flag.
        segment(marker, data + at + 4, length - 2);
        at += 2 + length;
        if (marker == 0xDA)
            return at;
    }
    return 0;
}

// The orientation in a TIFF block (the payload of an EXIF segment after "Exif\0\0").
int TiffOrientation(const std::uint8_t* tiff, size_t size) {
    // Eight bytes hold the byte order, the number 42 and the offset of the first directory. The
    // test also keeps `size - 2` below from wrapping.
    if (size < 8)
        return 1;
    bool little = tiff[0] == 'I' && tiff[1] == 'I';
    bool big = tiff[0] == 'M' && tiff[1] == 'M';
    if (!little && !big)
        return 1;
    auto u16 = [&](size_t at) -> std::uint32_t {
        return little ? tiff[at] | tiff[at + 1] << 8 : tiff[at] << 8 | tiff[at + 1];
    };
    auto u32 = [&](size_t at) -> std::uint32_t {
        return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
    };
    if (u16(2) != 42)
        return 1;
    std::uint32_t ifd = u32(4);
    if (ifd > size - 2)
        return 1;
    std::uint32_t entries = u16(ifd);
    for (std::uint32_t i = 0; i < entries; ++i) {
        // Entries of 12 bytes follow the two-byte count: with the directory at 8, entry 0 is at 10
        // and entry 1 at 22. The count comes from the file, so each entry is checked against the
        // end before it is read.
        size_t entry = ifd + 2 + static_cast<size_t>(i) * 12;
        if (entry + 12 > size)
            return 1;
        // Tag 0x0112 Orientation: one SHORT, held in the entry's value field.
        if (u16(entry) == 0x0112) {
            // In both byte orders a SHORT fills the first two bytes of the four-byte value field.
            // Big-endian 00 06 00 00 thus gives 6 here, where a 32-bit read would give 393216.
            std::uint32_t value = u16(entry + 8);
            bool wellFormed = u16(entry + 2) == 3 && u32(entry + 4) == 1;
            return wellFormed && value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
        }
    }
    return 1;
}

std::string ReadFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
    std::error_code ec;
    // Some systems let a folder be opened like a file and fail only on reading, so it is tested
    // first to give the clearer message.
    if (std::filesystem::is_directory(PathOf(path), ec))
        return "is a folder, not a photograph";
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(OpenFile(path, "rb"), std::fclose);
    if (!in)
        return "cannot be opened";
    const std::uintmax_t size = std::filesystem::file_size(PathOf(path), ec);
    if (ec)
        return "cannot be read";
    // Tested before the buffer is sized, so an oversized file costs no memory.
    if (size > static_cast<std::uintmax_t>(kMaxPhotoFileBytes))
        return "is " + std::to_string(size >> 20) + " MB; at most " +
               std::to_string(kMaxPhotoFileBytes >> 20) + " MB are read";
    bytes.resize(static_cast<size_t>(size));
    // A short read, as when the file shrinks after its size was taken, counts as a failure. An
    // empty file passes here and is turned away later, when the decoder finds no picture in it.
    if (std::fread(bytes.data(), 1, bytes.size(), in.get()) != bytes.size())
        return "cannot be read";
    return "";
}

std::uint32_t LittleEndian32(const std::uint8_t* p) {
    return p[0] | static_cast<std::uint32_t>(p[1]) << 8 | static_cast<std::uint32_t>(p[2]) << 16 |
           static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint32_t BigEndian32(const std::uint8_t* p) {
    return BigEndian16(p) << 16 | BigEndian16(p + 2);
}

// The size a PNG, BMP or JPEG header gives, read before the decoder sees the
// picture, which refuses a size it finds too large without saying so.
bool HeaderSize(const std::vector<std::uint8_t>& b, std::int64_t& width, std::int64_t& height) {
    static const std::uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (b.size() >= 24 && std::equal(png, png + 8, b.data()) &&
        std::equal(b.begin() + 12, b.begin() + 16, "IHDR")) {
        width = BigEndian32(&b[16]);
        height = BigEndian32(&b[20]);
        return true;
    }
    // Headers of 40 bytes or more hold width and height as 32-bit numbers at offsets 18 and 22;
    // the older short header is laid out differently and is left to the decoder.
    if (b.size() >= 26 && b[0] == 'B' && b[1] == 'M' && LittleEndian32(&b[14]) >= 40) {
        width = static_cast<std::int32_t>(LittleEndian32(&b[18]));
        // A negative height marks a BMP stored top row first. The value is widened to 64 bits
        // before `abs`, because the positive counterpart of -2147483648 does not fit in 32.
        height =
            std::abs(static_cast<std::int64_t>(static_cast<std::int32_t>(LittleEndian32(&b[22]))));
        return true;
    }
    bool found = false;
    if (IsJpeg(b.data(), b.size())) {
        WalkJpegHeaders(b.data(), b.size(),
                        [&](std::uint8_t marker, const std::uint8_t* p, size_t length) {
                            // A start-of-frame marker (C0 to CF, less DHT C4, JPG C8 and DAC CC).
                            bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 &&
                                         marker != 0xC8 && marker != 0xCC;
                            // The payload starts with one byte of sample precision, then height
                            // and width at two bytes each, hence the minimum of 5. The first frame
                            // header counts.
                            if (found || !frame || length < 5)
                                return;
                            height = BigEndian16(p + 1);
                            width = BigEndian16(p + 3);
                            found = true;
                        });
    }
    return found;
}

// A BMP whose pixels are run-length encoded (BI_RLE8 or BI_RLE4), which the
// decoder cannot read.
bool IsRunLengthBmp(const std::vector<std::uint8_t>& b) {
    if (b.size() < 34 || b[0] != 'B' || b[1] != 'M' || LittleEndian32(&b[14]) < 40)
        return false;
    std::uint32_t compression = LittleEndian32(&b[30]);
    return compression == 1 || compression == 2;
}

// Lets a unique_ptr own the decoder's memory as `void`, whatever the sample size, and give it back
// through stb_image's own function on each way out.
struct StbFree {
    void operator()(void* p) const { stbi_image_free(p); }
};

}  // namespace

int ExifOrientation(const std::uint8_t* data, size_t size) {
    if (!IsJpeg(data, size))
        return 1;
    int orientation = 1;
    bool found = false;
    WalkJpegHeaders(data, size, [&](std::uint8_t marker, const std::uint8_t* p, size_t length) {
        static const std::uint8_t exif[6] = {'E', 'x', 'i', 'f', 0, 0};
        // XMP data also uses marker E1, so the six-byte signature decides. After the first EXIF
        // block later ones are ignored, even if the first held no usable orientation.
        if (found || marker != 0xE1 || length < 6 || !std::equal(exif, exif + 6, p))
            return;
        found = true;
        orientation = TiffOrientation(p + 6, length - 6);
    });
    return orientation;
}

std::string JpegTruncation(const std::uint8_t* data, size_t size) {
    size_t scan = WalkJpegHeaders(data, size, [](std::uint8_t, const std::uint8_t*, size_t) {});
    if (scan == 0)
        return "is a truncated or damaged JPEG (it ends before its image data)";
    // Inside entropy-coded data a 0xFF byte is always followed by 0x00 or a
    // restart marker, so the end-of-image marker cannot occur by chance.
    for (size_t i = size; i-- > scan + 1;) {
        if (data[i - 1] == 0xFF && data[i] == 0xD9)
            return "";
    }
    return "is a truncated JPEG (its end-of-image marker is missing)";
}

void ApplyOrientation(GreyPhoto& photo, int orientation) {
    if (orientation <= 1 || orientation > 8)
        return;
    const int w = photo.width, h = photo.height;
    const bool turned = orientation >= 5;  // width and height swap
    GreyPhoto upright;
    upright.width = turned ? h : w;
    upright.height = turned ? w : h;
    upright.grey.resize(photo.grey.size());
    for (int Y = 0; Y < upright.height; ++Y) {
        for (int X = 0; X < upright.width; ++X) {
            // The stored pixel that shows at (X, Y).
            int x = X, y = Y;
            // The mapping runs from the upright picture back to the stored one, so each target
            // pixel is filled exactly once. For orientation 6 and a stored 4 x 3 picture the
            // result is 3 x 4; its top-left pixel (0, 0) comes from stored (0, 2), the bottom-left
            // corner, and its top-right (2, 0) from stored (0, 0).
            switch (orientation) {
                case 2:
                    x = w - 1 - X;
                    break;  // mirrored
                case 3:
                    x = w - 1 - X;
                    y = h - 1 - Y;
                    break;  // upside down
                case 4:
                    y = h - 1 - Y;
                    break;  // mirrored upside down
                case 5:
                    x = Y;
                    y = X;
                    break;  // transposed
                case 6:
                    x = Y;
                    y = h - 1 - X;
                    break;  // to be turned clockwise
                case 7:
                    x = w - 1 - Y;
                    y = h - 1 - X;
                    break;  // transversed
                case 8:
                    x = w - 1 - Y;
                    y = X;
                    break;  // to be turned anticlockwise
            }
            upright.grey[static_cast<size_t>(Y) * upright.width + X] = photo.at(x, y);
        }
    }
    photo = std::move(upright);
}

std::string LoadPhoto(const std::string& path, GreyPhoto& photo) {
    std::vector<std::uint8_t> bytes;
    std::string problem = ReadFile(path, bytes);
    if (!problem.empty())
        return problem;
    if (bytes.size() > static_cast<size_t>(INT32_MAX))
        return "is too large";
    const int length = static_cast<int>(bytes.size());
    std::int64_t headerWidth = 0, headerHeight = 0;
    // A header that HeaderSize does not recognise is no error here; the decoder's own reading of
    // the size is held to the same limit below.
    if (HeaderSize(bytes, headerWidth, headerHeight) &&
        headerWidth * headerHeight > kMaxPhotoPixels)
        return "is " + std::to_string(headerWidth) + " x " + std::to_string(headerHeight) +
               " pixels; at most 40 megapixels are read";
    if (IsRunLengthBmp(bytes))
        return "is a run-length compressed (RLE) BMP, which the tool cannot read: save it as an "
               "uncompressed BMP, a PNG or a JPEG";
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(bytes.data(), length, &w, &h, &channels))
        return "is not a JPEG, PNG or BMP picture the tool can read";
    if (static_cast<std::int64_t>(w) * h > kMaxPhotoPixels)
        return "is " + std::to_string(w) + " x " + std::to_string(h) +
               " pixels; at most 40 megapixels are read";
    const bool jpeg = IsJpeg(bytes.data(), bytes.size());
    const int orientation = jpeg ? ExifOrientation(bytes.data(), bytes.size()) : 1;
    if (jpeg) {
        // Done before decoding, so that a cut-off file is reported as such and does not depend on
        // how much of it the decoder would put up with.
        problem = JpegTruncation(bytes.data(), bytes.size());
        if (!problem.empty())
            return problem;
    }

    // 16-bit PNGs keep their precision; everything else decodes to 8 bits.
    const bool deep = stbi_is_16_bit_from_memory(bytes.data(), length);
    // The last argument 0 keeps the file's own number of channels, which the grey conversion below
    // relies on for its stride.
    std::unique_ptr<void, StbFree> pixels(deep ? static_cast<void*>(stbi_load_16_from_memory(
                                                     bytes.data(), length, &w, &h, &channels, 0))
                                               : static_cast<void*>(stbi_load_from_memory(
                                                     bytes.data(), length, &w, &h, &channels, 0)));
    if (!pixels)
        return std::string("cannot be decoded (") + stbi_failure_reason() + ")";
    bytes = {};

    photo.width = w;
    photo.height = h;
    photo.grey.assign(static_cast<size_t>(w) * h, 0.0f);
    const size_t n = photo.grey.size();
    for (size_t i = 0; i < n; ++i) {
        auto channel = [&](int c) -> float {
            size_t at = i * channels + c;
            // Dividing by 257 maps 65535 to exactly 255, so 16-bit and 8-bit pictures share one
            // scale and the deeper one keeps its fractions.
            return deep ? static_cast<const std::uint16_t*>(pixels.get())[at] / 257.0f
                        : static_cast<const std::uint8_t*>(pixels.get())[at];
        };
        // Grey, grey with alpha, RGB or RGBA; the alpha is left out.
        photo.grey[i] = channels >= 3
                            ? 0.299f * channel(0) + 0.587f * channel(1) + 0.114f * channel(2)
                            : channel(0);
    }
    // The decoded pixels go before the turn, which needs a second grey buffer of the same size.
    pixels.reset();
    ApplyOrientation(photo, orientation);
    return "";
}

}  // namespace stimuli
