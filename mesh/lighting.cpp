#include <algorithm>
#include <cmath>

#include "mesh/mesh.h"
#include "raster/truncate.h"

namespace kelvane {
namespace {

// Red, green and blue of a colour word, as reals 0 to 255.
struct Channels {
  double r, g, b;
};

Channels ChannelsOf(Colour c) {
  return {static_cast<double>((c >> 16) & 0xFF), static_cast<double>((c >> 8) & 0xFF),
          static_cast<double>(c & 0xFF)};
}

Vector3 Difference(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// Negative cosine terms, and those that are not a number, count as 0.
double AtLeastZero(double t) { return t >= 0.0 ? t : 0.0; }

// A channel cut to an integer by truncation. Within the caller's limits it is
// 0 to 255; outside them one that is not a number or too large for 32 bits
// counts as 0, so that the conversion stays defined.
std::uint32_t ChannelWord(double value) {
  std::int32_t channel = 0;
  if (!TruncateToInt32(value, &channel)) channel = 0;
  return static_cast<std::uint32_t>(channel);
}

// Diffuse factor of one light at position p with normal n, before the
// colour is applied; 0 for a light type that has no terms.
double DiffuseTerm(const Light& light, Vector3 p, Vector3 n) {
  if (light.type == light_type::kDirectional) return VectorCosine(n, light.position) * light.intensity;
  if (light.type == light_type::kPoint) {
    const Vector3 d = Difference(light.position, p);
    // Fades with the distance itself, not its square.
    return VectorCosine(n, d) * light.intensity / VectorLength(d);
  }
  return 0.0;
}

// Highlight of one light, given the eye vector mirrored about the normal.
double SpecularTerm(const Light& light, Vector3 p, Vector3 mirrored) {
  if (light.type == light_type::kDirectional)
    return std::pow(AtLeastZero(VectorCosine(mirrored, light.position)), 30.0) * light.intensity;
  if (light.type == light_type::kPoint) {
    const Vector3 d = Difference(light.position, p);
    // Not scaled by the intensity: a stronger light widens the highlight, a
    // farther one narrows it.
    return std::pow(AtLeastZero(VectorCosine(mirrored, d)), VectorLength(d) * 10.0 / light.intensity);
  }
  return 0.0;
}

}  // namespace

void LightAndProject(ScreenVertex* out, const ModelVertex* in, std::int32_t count, Colour ambient,
                     double ambientIntensity, Scene scene) {
  const std::int32_t lightCount = std::clamp(scene.lightCount, 0, kMaxLights);
  const Channels ambientLight = ChannelsOf(ambient);
  const Channels ambientFactor{ambientLight.r * ambientIntensity / 256.0,
                               ambientLight.g * ambientIntensity / 256.0,
                               ambientLight.b * ambientIntensity / 256.0};

  for (std::int32_t i = 0; i < count; ++i) {
    const Vector3 p = in[i].position, n = in[i].normal;
    ScreenVertex& v = out[i];

    const double depth = p.z + scene.viewDistance;
    if (depth < scene.nearLimit || std::isnan(depth)) {
      v.hidden = 1;
      continue;
    }
    const double k = scene.viewDistance / depth / scene.viewScale;
    v.x = p.x * k;
    v.y = p.y * k;

    Channels diffuse = ambientFactor;
    for (std::int32_t j = 0; j < lightCount; ++j) {
      const Light& light = scene.lights[j];
      const double t = AtLeastZero(DiffuseTerm(light, p, n));
      const Channels c = ChannelsOf(light.colour);
      diffuse = {c.r * t / 256.0 + diffuse.r, c.g * t / 256.0 + diffuse.g,
                 c.b * t / 256.0 + diffuse.b};
    }
    const Channels own = ChannelsOf(in[i].colour);
    const Channels base{own.r * diffuse.r, own.g * diffuse.g, own.b * diffuse.b};

    // The vector from the vertex to the eye, mirrored about the normal and
    // scaled by the normal's squared length; only its direction is used.
    const Vector3 e{0.0 - p.x, 0.0 - p.y, -scene.viewDistance - p.z};
    const double s = (e.x * n.x + e.y * n.y + e.z * n.z) * 2.0;
    const double q = -(n.x * n.x + n.y * n.y + n.z * n.z);
    const Vector3 mirrored{s * n.x + q * e.x, s * n.y + q * e.y, s * n.z + q * e.z};

    // Highlights add the light's colour itself, without a division by 256,
    // whatever the sign of the light's diffuse cosine.
    Channels specular{0.0, 0.0, 0.0};
    for (std::int32_t j = 0; j < lightCount; ++j) {
      const Light& light = scene.lights[j];
      const double t = SpecularTerm(light, p, mirrored);
      const Channels c = ChannelsOf(light.colour);
      specular = {c.r * t + specular.r, c.g * t + specular.g, c.b * t + specular.b};
    }

    const auto bounded = [](double value) { return value > 255.0 ? 255.0 : value; };
    const std::uint32_t r = ChannelWord(bounded(base.r + specular.r));
    const std::uint32_t g = ChannelWord(bounded(base.g + specular.g));
    const std::uint32_t b = ChannelWord(bounded(base.b + specular.b));
    // 32-bit wrapping arithmetic keeps the packing defined if a channel came
    // out negative (only possible outside the caller's limits).
    v.colour = r * 65536u + g * 256u + b;
    v.hidden = 0;
  }
}

}  // namespace kelvane
