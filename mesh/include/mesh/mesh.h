// Kelvane mesh toolkit: vertices with normals and colours, rotation about the
// model origin, lighting and perspective projection per vertex, and drawing of
// lines and shaded triangles between the projected vertices.
//
// The three calls work on arrays that the caller owns, in this order:
//   RotateModel      turns positions and normals in place;
//   LightAndProject  fills one ScreenVertex per ModelVertex;
//   DrawMesh         draws MeshElements between ScreenVertices onto a Surface.
// The eye stands at (0, 0, -viewDistance) and looks along +z. Nothing is
// depth-sorted and no face is culled: the caller orders the elements.
#pragma once

#include <cstdint>

#include "raster/raster.h"

namespace kelvane {

// --- Records ------------------------------------------------------------------

struct Vector3 {
  double x;
  double y;
  double z;
};

// One vertex of a mesh in model space.
struct ModelVertex {
  Vector3 position;
  Vector3 normal;  // need not have unit length; only its direction counts
  Colour colour;   // 0x00RRGGBB; the top byte is ignored
};

// Values of Light::type.
namespace light_type {
inline constexpr std::int32_t kPoint = 0;        // shines from a point in the scene
inline constexpr std::int32_t kDirectional = 1;  // shines along one direction everywhere
}  // namespace light_type

struct Light {
  // A point light's point in model space, or, for a directional light, a
  // vector from the scene towards the light.
  Vector3 position;
  Colour colour;     // the top byte is ignored
  double intensity;  // greater than 0
  std::int32_t type;  // a light_type; any other type adds nothing
};

inline constexpr std::int32_t kMaxLights = 10;

struct Scene {
  Light lights[kMaxLights];
  std::int32_t lightCount;  // lights in use; counts outside 0..10 are taken as 0 or 10
  double viewDistance;      // the eye stands at (0, 0, -viewDistance)
  double viewScale;         // a point at z = 0 projects to (x, y) / viewScale; not 0
  double nearLimit;         // least depth (z + viewDistance) shown; greater than 0
};

// A lit, projected vertex. View units: x = -1 .. +1 spans the surface's width,
// y has the same scale about the middle row.
struct ScreenVertex {
  double x;
  double y;
  std::int32_t hidden;  // 1: nearer than nearLimit, and x, y, colour were not written
  Colour colour;        // the lit colour; top byte 0
};

// Values of MeshElement::third that make the element a line; any value of 0
// or more is the third corner of a filled triangle.
namespace mesh_element {
inline constexpr std::int32_t kLine = -1;    // a gradient line, first to second
inline constexpr std::int32_t kLineAA = -2;  // an antialiased line, first to second
}  // namespace mesh_element

// Indices into the ScreenVertex array; DrawMesh trusts them.
struct MeshElement {
  std::int32_t first;
  std::int32_t second;
  std::int32_t third;  // a mesh_element line kind, or the third corner of a filled triangle
};

// --- Vector measures and rotation (angles in radians) ---------------------------

// The length of v.
double VectorLength(Vector3 v);
// The cosine of the angle between u and v; 0 when either is the zero vector.
double VectorCosine(Vector3 u, Vector3 v);
// Turns *v about the fixed x axis, then the y axis, then the z axis.
void RotateVector(Vector3* v, double angleX, double angleY, double angleZ);
// Turns the positions and normals of the first count vertices about the model
// origin, as RotateVector does; a count of 0 or less does nothing.
void RotateModel(ModelVertex* vertices, std::int32_t count, double angleX, double angleY,
                 double angleZ);

// --- Lighting and projection ----------------------------------------------------

// Lights (ambient, then a diffuse and a specular term per light) and projects
// each of the count vertices of in into out. A vertex nearer than nearLimit
// only gets hidden = 1. The scene is taken by value and left as it was.
void LightAndProject(ScreenVertex* out, const ModelVertex* in, std::int32_t count, Colour ambient,
                     double ambientIntensity, Scene scene);

// --- Drawing --------------------------------------------------------------------

// Draws count elements in array order: kLine with DrawLine, kLineAA with
// DrawLineAA in line_blend::kMaxChannels, triangles with FillTriangle. An
// element with a hidden vertex is skipped, as is a kLine or triangle whose
// pixel position is not a number or does not fit a 32-bit integer (a kLineAA
// passes its real positions on, and DrawLineAA refuses what is not a number).
void DrawMesh(const ScreenVertex* vertices, const MeshElement* elements, std::int32_t count,
              const Surface* surface);

}  // namespace kelvane
