/*
 * Draws a sky of coloured nebula and point stars behind the scene. Init builds both shader
 * programs, then computes the nebula's vertex colours and the star list once on the CPU and
 * uploads them as static buffers. Draw only sets GL state, picks the cube faces in view and issues
 * the draws, so it needs a successful Init first. The face numbering is shared: FaceDirection, the
 * vertex order in BakeNebula and the axes in Draw must agree. A GL context must be current for all
 * of it, destruction included.
 */
#include "platform/desktop/Backdrop.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/desktop/GraphicsApi.hpp"

namespace orv {

namespace {
// The nebula is smooth: its colours are baked per vertex of a fine grid on the sky's cube, so a
// pixel of sky costs one interpolated colour rather than a cube-map lookup.
const char* kSkyVs = R"(
layout(location = 0) in vec3 aDir;
layout(location = 1) in vec3 aColor;
uniform mat4 uViewProj;
out vec3 vColor;
void main() {
    vec4 p = uViewProj * vec4(aDir, 1.0);
    gl_Position = p.xyww;
    vColor = aColor;
})";
const char* kSkyFs = R"(
in vec3 vColor;
out vec4 outColor;
void main() { outColor = vec4(vColor, 1.0); })";

// As with the sky, writing w into z makes the depth exactly 1 after the divide, so stars lie on
// the far plane. The fourth attribute component is the point size before scaling.
const char* kStarVs = R"(
layout(location = 0) in vec3 aDir;
layout(location = 1) in vec4 aColorSize;
uniform mat4 uViewProj;
uniform float uPointScale;
out vec3 vColor;
void main() {
    vec4 p = uViewProj * vec4(aDir, 1.0);
    gl_Position = p.xyww;
    gl_PointSize = aColorSize.w * uPointScale;
    vColor = aColorSize.rgb;
})";
// Cuts the square point to a disc and fades it from the centre: full brightness at r2 = 0, about
// 0.03 at the rim, so no hard edge shows. The fade is in the colour, not in alpha, because stars
// are added to the sky.
const char* kStarFs = R"(
in vec3 vColor;
out vec4 outColor;
void main() {
    vec2 d = gl_PointCoord * 2.0 - 1.0;
    float r2 = dot(d, d);
    if (r2 > 1.0) discard;
    float a = exp(-r2 * 3.5);
    outColor = vec4(vColor * a, 1.0);
})";

// Small deterministic generator for the look of the sky (not game randomness).
struct SkyRandom {
    std::uint64_t s;
    // Steps the state by a fixed odd constant and scrambles a copy of it. The same seed always
    // gives the same sequence, so the stars do not change between runs.
    std::uint64_t Next() {
        s += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = s;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Keeps the top 24 bits, which a float holds exactly, so the result is at least 0 and stays
    // below 1.
    float Unit() { return static_cast<float>(Next() >> 40) / static_cast<float>(1ull << 24); }
};

// Gives each lattice point a fixed value from 0 to 1, both included. The arithmetic is unsigned,
// so negative coordinates and large products wrap instead of overflowing.
float Hash3(int x, int y, int z) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u +
                      static_cast<std::uint32_t>(y) * 668265263u +
                      static_cast<std::uint32_t>(z) * 2147483647u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return static_cast<float>(h & 0xFFFFFF) / static_cast<float>(0xFFFFFF);
}

// Blends the hashes of the eight lattice points around `p`, first along x, then y, then z.
float ValueNoise(Vec3 p) {
    // floor rather than a cast, which would round negative coordinates towards zero and break the
    // pattern there.
    const Vec3 f = glm::floor(p);
    const Vec3 t = p - f;
    // Smooths the weights so that the slope is zero at the lattice points and cell borders do not
    // show: 0.25 becomes about 0.16, 0.5 stays 0.5.
    const Vec3 w = t * t * (3.0f - 2.0f * t);
    const int x = static_cast<int>(f.x), y = static_cast<int>(f.y), z = static_cast<int>(f.z);
    auto lerp = [](float a, float b, float k) { return a + (b - a) * k; };
    const float x00 = lerp(Hash3(x, y, z), Hash3(x + 1, y, z), w.x);
    const float x10 = lerp(Hash3(x, y + 1, z), Hash3(x + 1, y + 1, z), w.x);
    const float x01 = lerp(Hash3(x, y, z + 1), Hash3(x + 1, y, z + 1), w.x);
    const float x11 = lerp(Hash3(x, y + 1, z + 1), Hash3(x + 1, y + 1, z + 1), w.x);
    return lerp(lerp(x00, x10, w.y), lerp(x01, x11, w.y), w.z);
}

// Adds five layers of noise, each about twice as fine and half as strong as the last. The weights
// sum to 0.96875, so the result stays below 1. The offset keeps the layers' lattices from lining
// up at the origin.
float Fbm(Vec3 p) {
    float sum = 0.0f, amp = 0.5f;
    for (int i = 0; i < 5; ++i) {
        sum += ValueNoise(p) * amp;
        p = p * 2.03f + Vec3(17.1f, 3.7f, 9.2f);
        amp *= 0.5f;
    }
    return sum;
}

// Maps u and v in -1..1 to a point on one face of the cube, in the order +X, -X, +Y, -Y, +Z, -Z.
// The result is not normalised.
Vec3 FaceDirection(int face, float u, float v) {
    switch (face) {
        case 0:
            return {1.0f, -v, -u};
        case 1:
            return {-1.0f, -v, u};
        case 2:
            return {u, 1.0f, v};
        case 3:
            return {u, -1.0f, -v};
        case 4:
            return {u, -v, 1.0f};
        default:
            return {-u, -v, -1.0f};
    }
}

const Vec3 kBandNormal = glm::normalize(Vec3(0.25f, 1.0f, 0.35f));

// The nebula's colour seen along direction `d`: layered noise, densest in a band across the
// sky, in blues, violets and teals.
Vec3 NebulaColour(Vec3 d) {
    // The band factor is 1 where `d` lies in the band's plane, about 0.37 at a dot product of 0.5
    // and about 0.02 at the pole.
    const float band = std::exp(-std::pow(glm::dot(d, kBandNormal) / 0.5f, 2.0f));
    const float n = Fbm(d * 2.2f + Vec3(3.0f));
    const float hue = Fbm(d * 1.3f + Vec3(11.0f));
    const float wisps = Fbm(d * 6.0f + Vec3(5.0f));
    // Noise below 0.38 leaves clear sky and 0.78 or more gives full density. The squaring below
    // thins the middle: n = 0.58 gives 0.5, then 0.25.
    float density = std::clamp((n - 0.38f) / 0.4f, 0.0f, 1.0f);
    density = density * density * (0.25f + 0.75f * band) * (0.6f + 0.8f * wisps);
    const Vec3 violet{0.55f, 0.10f, 0.55f}, blue{0.08f, 0.18f, 0.62f}, teal{0.04f, 0.45f, 0.48f};
    // Spreads hue 0.3..0.7 over the whole palette: 0.3 is blue, 0.5 violet, 0.7 teal.
    const float k = std::clamp((hue - 0.3f) / 0.4f, 0.0f, 1.0f);
    const Vec3 tint =
        k < 0.5f ? glm::mix(blue, violet, k * 2.0f) : glm::mix(violet, teal, (k - 0.5f) * 2.0f);
    const Vec3 c =
        glm::clamp(Vec3(0.004f, 0.005f, 0.014f) + tint * density + Vec3(0.02f, 0.02f, 0.05f) * band,
                   0.0f, 1.0f);
    // The square root lifts the dark tones, and the factor keeps every channel at 0.62 or less,
    // which leaves headroom for the stars added on top.
    return glm::sqrt(c) * 0.62f;
}
}  // namespace

// Names still zero were never created, as when Init stopped at a shader, and are skipped.
Backdrop::~Backdrop() {
    if (skyVao_) glDeleteVertexArrays(1, &skyVao_);
    if (skyVbo_) glDeleteBuffers(1, &skyVbo_);
    if (skyIbo_) glDeleteBuffers(1, &skyIbo_);
    if (starVao_) glDeleteVertexArrays(1, &starVao_);
    if (starVbo_) glDeleteBuffers(1, &starVbo_);
}

bool Backdrop::Init(Log& log) {
    desktopGl_ = CurrentGraphicsApi() == GraphicsApi::Gl33;
    // Both programs are built before any buffer is made, so a failed build leaves no geometry
    // behind.
    if (!skyProgram_.Build(log, "sky", kSkyVs, kSkyFs)) return false;
    if (!starProgram_.Build(log, "stars", kStarVs, kStarFs)) return false;
    BakeNebula();
    MakeStars();
    return true;
}

// Stores six floats per vertex, direction then colour, face after face. The colour depends on the
// direction alone, so neighbouring faces match along their shared edges.
void Backdrop::BakeNebula() {
    // Per face a grid of kGrid × kGrid cells; faces are drawn one by one, those behind the
    // camera not at all.
    constexpr int n = kGrid + 1;
    std::vector<float> data;
    data.reserve(static_cast<std::size_t>(6 * n * n * 6));
    for (int face = 0; face < 6; ++face) {
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                // Runs from -1 at the first grid point to 1 at the last, so each face reaches its
                // edges.
                const float u = 2.0f * static_cast<float>(x) / kGrid - 1.0f;
                const float v = 2.0f * static_cast<float>(y) / kGrid - 1.0f;
                const Vec3 d = glm::normalize(FaceDirection(face, u, v));
                const Vec3 c = NebulaColour(d);
                data.insert(data.end(), {d.x, d.y, d.z, c.r, c.g, c.b});
            }
        }
    }
    // One index list serves all six faces, as they share the same layout; Draw moves the attribute
    // base instead. Indices count within one face, so (kGrid + 1) squared must not exceed 65,536.
    std::vector<std::uint16_t> indices;
    indices.reserve(static_cast<std::size_t>(kGrid * kGrid * 6));
    for (int y = 0; y < kGrid; ++y) {
        for (int x = 0; x < kGrid; ++x) {
            const auto i = static_cast<std::uint16_t>(y * n + x);
            const auto below = static_cast<std::uint16_t>(i + n);
            // Two triangles per cell. For the first cell they are 0, 1, n and 1, n + 1, n.
            indices.insert(indices.end(), {i, static_cast<std::uint16_t>(i + 1), below,
                                           static_cast<std::uint16_t>(i + 1),
                                           static_cast<std::uint16_t>(below + 1), below});
        }
    }
    glGenVertexArrays(1, &skyVao_);
    glGenBuffers(1, &skyVbo_);
    glGenBuffers(1, &skyIbo_);
    glBindVertexArray(skyVao_);
    glBindBuffer(GL_ARRAY_BUFFER, skyVbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(),
                 GL_STATIC_DRAW);
    // Bound while the vertex array is bound, which records it; Draw therefore binds only the
    // vertex array before drawing with indices.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, skyIbo_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint16_t)), indices.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                          reinterpret_cast<void*>(3 * sizeof(float)));
    glBindVertexArray(0);
    skyIndexCount_ = static_cast<GLsizei>(indices.size());
}

// Builds seven floats per star: direction, colour and size. The order of the random draws is part
// of the look, so an added or moved draw changes every later star.
void Backdrop::MakeStars() {
    SkyRandom rng{0x57A25};
    std::vector<float> data;
    data.reserve(kStars * 7);
    for (int i = 0; i < kStars; ++i) {
        Vec3 d;
        // Points outside the unit ball are rejected, since keeping the cube's corners would crowd
        // stars there. Points very near the centre are rejected because normalising them is
        // unreliable.
        do {
            d = Vec3(rng.Unit(), rng.Unit(), rng.Unit()) * 2.0f - 1.0f;
        } while (glm::dot(d, d) > 1.0f || glm::dot(d, d) < 1e-4f);
        d = glm::normalize(d);
        // Half the stars crowd the nebula's band, as in a galaxy's plane.
        if (i % 2 == 0) d = glm::normalize(d - kBandNormal * glm::dot(d, kBandNormal) * 0.8f);
        // The fifth power makes most stars faint: a draw of 0.5 gives b of about 0.03, so
        // brightness 0.28 and size 1.4. The upper limits are 1.35 and 4.5.
        const float b = std::pow(rng.Unit(), 5.0f);
        const float warm = rng.Unit();
        const Vec3 color =
            glm::mix(Vec3(0.65f, 0.75f, 1.0f), Vec3(1.0f, 0.85f, 0.65f), warm) * (0.25f + 1.1f * b);
        const float size = 1.3f + 3.2f * b;
        data.insert(data.end(), {d.x, d.y, d.z, color.r, color.g, color.b, size});
    }
    glGenVertexArrays(1, &starVao_);
    glGenBuffers(1, &starVbo_);
    glBindVertexArray(starVao_);
    glBindBuffer(GL_ARRAY_BUFFER, starVbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 7 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 7 * sizeof(float),
                          reinterpret_cast<void*>(3 * sizeof(float)));
    glBindVertexArray(0);
}

// The geometry surrounds the origin at distance 1, so the matrix must hold no camera translation.
// `forward` must have unit length, since its dot products are compared with a cosine, and
// `halfDiagonalFov` is in radians.
void Backdrop::Draw(const glm::mat4& viewProjRotation, Vec3 forward, float halfDiagonalFov,
                    float pointScale) {
    // At the far plane behind everything already drawn: the depth test leaves covered pixels
    // alone, and nothing here writes depth.
    glEnable(GL_DEPTH_TEST);
    // The sky's depth equals the usual cleared value of 1, so a strict less-than test would reject
    // it even where nothing was drawn.
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    // The cube is seen from the inside, and without culling the winding of its triangles does not
    // matter.
    glDisable(GL_CULL_FACE);
    skyProgram_.Use();
    skyProgram_.Set("uViewProj", viewProjRotation);
    glBindVertexArray(skyVao_);
    // A face's points lie within 54.8° of its axis: it is seen when that cone meets the view's.
    const float reach = std::cos(std::min(halfDiagonalFov + glm::radians(54.8f), 3.14159265f));
    // Same order as the cases of FaceDirection, because the index also selects the vertex block.
    const Vec3 axes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    constexpr GLint perFace = (kGrid + 1) * (kGrid + 1);
    for (int face = 0; face < 6; ++face) {
        // With a half diagonal of 35.2° the sum is 90° and reach is 0, so faces whose axis points
        // behind the camera are skipped. Capping the angle at pi matters because the cosine rises
        // again beyond it and would drop visible faces.
        if (glm::dot(axes[face], forward) < reach) continue;
        // ES 3.0 has no base-vertex draws: point the attributes at the face's vertices.
        const std::size_t base = static_cast<std::size_t>(face * perFace) * 6 * sizeof(float);
        // The attribute pointers take the buffer bound at this moment, and the vertex array does
        // not restore that binding.
        glBindBuffer(GL_ARRAY_BUFFER, skyVbo_);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                              reinterpret_cast<void*>(base));
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                              reinterpret_cast<void*>(base + 3 * sizeof(float)));
        glDrawElements(GL_TRIANGLES, skyIndexCount_, GL_UNSIGNED_SHORT, nullptr);
        ++drawCalls_;
    }

    glEnable(GL_BLEND);
    // Adds star light to the sky already drawn, so this pass must follow the nebula. The order of
    // the stars among themselves does not matter.
    glBlendFunc(GL_ONE, GL_ONE);
    if (desktopGl_) glEnable(GL_PROGRAM_POINT_SIZE);  // always on in ES
    starProgram_.Use();
    starProgram_.Set("uViewProj", viewProjRotation);
    starProgram_.Set("uPointScale", pointScale);
    glBindVertexArray(starVao_);
    glDrawArrays(GL_POINTS, 0, kStars);
    glBindVertexArray(0);
    glDisable(GL_BLEND);
    // Depth writes must come back on, or later objects and even the next depth clear would have no
    // effect. The depth test, its LEQUAL function and disabled culling stay as set here for
    // whatever draws next.
    glDepthMask(GL_TRUE);
}

}  // namespace orv
