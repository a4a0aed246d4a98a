// The random numbers of Gmsh's 2D mesher, as the reader sees them. Before it
// meshes a surface, the mesher moves every node of the surface's boundary
// by a tiny random amount (Mesh.RandomFactor), two draws of the C library's
// rand() per node, from a generator that srand() resets at the start of
// every mesh generation. On one thread the surfaces are meshed in order of
// their tags, so a surface's draws are those that follow the draws of every
// surface before it: to mesh one surface alone and get the very same mesh,
// the generator must first pass over the earlier surfaces' draws. The reader
// defines rand() and srand() itself, over the C library's own, to count the
// draws and to pass over them after a reset.
#pragma once

#include <cstdint>

namespace kestrom::prep::mesher_random {

// The draws that every later srand() passes over before the first draw is
// handed out; 0 until set.
void pass_over_after_reset(int64_t draws);
// The draws handed out so far, by this process's rand().
int64_t draws();

}  // namespace kestrom::prep::mesher_random
