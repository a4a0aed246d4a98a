"""The example solver: plane-wave scattering by a kestrom model, by the
method of moments over the basis lists.

model reads the model and its materials, rwg holds the basis functions,
quadrature, operators and planewave the integrals, assemble the matrix,
farfield the cross sections, mie the reference for spheres, and scatter
the solve and its command line.
"""
