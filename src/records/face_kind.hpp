// What the face kind of a triangle record means to both kinds of edges.
#pragma once

#include "kestrom.h"

#include <cstdint>

namespace kestrom::detail {

// Both metal face kinds: the plain one and the quiet one, which differ only
// in the warnings of two-triangle edges. Every other kind counts as no metal.
inline bool is_metal_face(int32_t kind) { return (kind == FACE_METAL) | (kind == FACE_METAL_QUIET); }

}  // namespace kestrom::detail
