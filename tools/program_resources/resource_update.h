// Reading and replacing the resources of a Windows program file, through the
// system's own calls (LoadLibraryEx as a data file, BeginUpdateResource,
// UpdateResource, EndUpdateResource), so that a lab's tools can rewrite the
// released programs without a compiler. Windows only: elsewhere every call
// says so, and ResourceUpdateWorksHere() is false.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace program_resources {

using Bytes = std::vector<std::uint8_t>;

// Resource types by their integer identifiers.
inline constexpr std::uint16_t kBitmapType = 2;    // RT_BITMAP
inline constexpr std::uint16_t kRcdataType = 10;   // RT_RCDATA
inline constexpr std::uint16_t kVersionType = 16;  // RT_VERSION
inline constexpr std::uint16_t kVersionId = 1;     // VS_VERSION_INFO

struct Resource {
    std::uint16_t type = 0;
    std::uint16_t id = 0;
    Bytes bytes;
};

bool ResourceUpdateWorksHere();

// The resource `type`/`id` of the program file `path` (UTF-8 name), in the
// first language it has; "" or what went wrong (a missing resource is told).
std::string ReadResource(const std::string& path, std::uint16_t type, std::uint16_t id,
                         Bytes& bytes);

// Puts each resource into the program file `path`, in place of the one of the
// same type and identifier in each language it has there (a new one takes the
// language of the version resource), in one update: the file is changed
// whole or not at all. "" or what went wrong.
std::string ReplaceResources(const std::string& path, const std::vector<Resource>& resources);

}  // namespace program_resources
