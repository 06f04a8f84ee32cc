// Resources compiled from resources/ by the qmrc tool and embedded in the program.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace qm {

struct TEmbeddedResource {
  const char* Type;
  const char* Name;
  const unsigned char* Data;
  size_t Size;
};

// All embedded resources (generated).
std::span<const TEmbeddedResource> EmbeddedResources();

// The resource of that type and name (both compared case-insensitively); an empty span when absent.
std::span<const unsigned char> FindResource(std::string_view type, std::string_view name);

}  // namespace qm
