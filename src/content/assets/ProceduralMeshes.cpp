/*
 * Models the game's meshes in code from ellipsoids, tubes, boxes and slabs, and puts them into a
 * MeshLibrary. Each function returns one finished mesh under its name from AssetNames.hpp, and
 * AddProceduralMeshes calls them all. Asteroids, monsters and bolts come in two forms, the simpler
 * one named with the library's far suffix. Models face +Z, with engines at negative z and noses,
 * eyes and guns at positive z. Most shapes go through MeshBuilder; the bolt's spindle writes its
 * triangles directly.
 */
#include "content/assets/ProceduralMeshes.hpp"

#include <array>
#include <cmath>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "content/assets/AssetNames.hpp"
#include "engine/render/MeshBuilder.hpp"
#include "engine/render/MeshLibrary.hpp"

namespace orv {

namespace {
// Colours shared by several models, so that a change here shows on more than one of them.
const Vec3 kDark{0.35f, 0.37f, 0.42f};
const Vec3 kGlass{0.35f, 0.85f, 1.0f};
const Vec3 kEngineOrange{1.0f, 0.55f, 0.2f};
const Vec3 kEngineBlue{0.35f, 0.7f, 1.0f};

std::string Name(std::string_view n) {
    return std::string(n);
}

// Serenity: a round-bellied transport with a long neck, a bridge and two swinging engine pods.
Mesh Serenity() {
    MeshBuilder b;
    b.Paint().Ellipsoid({0, 0, -0.7f}, {1.0f, 0.75f, 1.3f}, 2);                  // belly
    b.Tube({0, 0.1f, -0.2f}, {0, 0.2f, 1.4f}, 0.42f, 0.32f, 10);                 // neck
    b.Ellipsoid({0, 0.25f, 1.6f}, {0.55f, 0.35f, 0.5f}, 1);                      // head
    b.Tint(kGlass, 0.6f).Ellipsoid({0, 0.45f, 1.85f}, {0.32f, 0.14f, 0.2f}, 1);  // bridge windows
    b.Tint(kDark);
    // Mirrors each part by multiplying its x by side. The strut starts at x 0.8, inside the belly,
    // which is about 1.0 wide there, and ends at 1.45, past the pod's inner wall near 1.31, so
    // neither joint shows a gap.
    for (float side : {-1.0f, 1.0f}) {
        b.Tint(kDark).Tube({side * 0.8f, 0, -0.9f}, {side * 1.45f, 0.15f, -0.9f}, 0.12f, 0.12f,
                           6);  // strut
        b.Paint().Tube({side * 1.6f, 0.15f, -1.8f}, {side * 1.6f, 0.15f, -0.1f}, 0.32f, 0.26f, 10);
        b.Tint(kEngineOrange, 1.0f)
            .Tube({side * 1.6f, 0.15f, -1.95f}, {side * 1.6f, 0.15f, -1.8f}, 0.25f, 0.3f, 10);
    }
    b.Tint(kEngineOrange, 1.0f).Ellipsoid({0, 0, -2.0f}, {0.45f, 0.35f, 0.12f}, 1);  // main drive
    return b.Build(Name(Meshes::kShip[0]));
}

// X-wing: a needle fighter with four wings spread in an X and engines at their roots.
Mesh XWing() {
    MeshBuilder b;
    b.Paint().Box({0, 0, -0.4f}, {0.55f, 0.5f, 2.2f});                         // fuselage
    b.Tube({0, 0, 0.7f}, {0, -0.05f, 2.4f}, 0.3f, 0.07f, 8);                   // nose
    b.Tint(kGlass, 0.5f).Ellipsoid({0, 0.3f, 0.2f}, {0.2f, 0.15f, 0.45f}, 1);  // canopy
    // Half a wing seen from above, as x and z: 1.5 deep at the root (z -1.3 to 0.2) and 0.4 deep
    // at the tip. MirroredSlab supplies the other half.
    const std::array<Vec2, 4> wing = {{{0.2f, -1.3f}, {2.2f, -1.1f}, {2.2f, -0.7f}, {0.2f, 0.2f}}};
    // Each pass makes one flat pair of wings and tilts it about Z; the two opposite tilts cross to
    // form the X. At 14 degrees a tip at x 2.2 moves to about x 2.13, y 0.53, and the second pass
    // puts its counterpart at y -0.53.
    for (float tilt : {14.0f, -14.0f}) {
        const float y = tilt > 0 ? 0.14f : -0.14f;
        // The wings get their own builder so that the tilt does not turn the fuselage already in
        // b.
        MeshBuilder w;
        w.Paint().MirroredSlab(wing, 0.0f, 0.08f);
        w.Tint({0.85f, 0.2f, 0.2f})
            .Box({1.6f, 0.02f, -0.9f}, {0.5f, 0.1f, 0.3f})
            .Box({-1.6f, 0.02f, -0.9f}, {0.5f, 0.1f, 0.3f});
        w.Tint(kDark)
            .Tube({2.2f, 0, -1.1f}, {2.2f, 0, 0.9f}, 0.06f, 0.04f, 6)
            .Tube({-2.2f, 0, -1.1f}, {-2.2f, 0, 0.9f}, 0.06f, 0.04f, 6);
        w.Transform(glm::rotate(glm::mat4(1.0f), glm::radians(tilt), Vec3(0, 0, 1)));
        b.Append(w.Build("wing"));
        for (float side : {-1.0f, 1.0f}) {
            b.Tint(kDark).Tube({side * 0.45f, y, -1.5f}, {side * 0.45f, y, -0.3f}, 0.17f, 0.17f, 8);
            b.Tint(kEngineOrange, 1.0f)
                .Tube({side * 0.45f, y, -1.6f}, {side * 0.45f, y, -1.5f}, 0.14f, 0.16f, 8);
        }
    }
    return b.Build(Name(Meshes::kShip[1]));
}

// Yamato: a long battleship hull with a stepped tower, turrets and a blue drive.
Mesh Yamato() {
    MeshBuilder b;
    // The outline runs once round the hull as x and z, from the pointed bow at z 2.4 down one side
    // to the flat stern at -1.6 and back up the other.
    const std::array<Vec2, 7> hull = {{{0.0f, 2.4f},
                                       {0.55f, 1.5f},
                                       {0.75f, 0.0f},
                                       {0.7f, -1.6f},
                                       {-0.7f, -1.6f},
                                       {-0.75f, 0.0f},
                                       {-0.55f, 1.5f}}};
    b.Paint().Slab(hull, 0.0f, 0.5f);
    const std::array<Vec2, 6> keel = {
        {{0.0f, 2.0f}, {0.4f, 1.2f}, {0.45f, -1.4f}, {-0.45f, -1.4f}, {-0.4f, 1.2f}, {0.0f, 2.0f}}};
    // The sixth point repeats the first, so only five are passed. Like the hull, the outline is
    // given without a repeated end point; passing all six would add an edge of zero length.
    b.Tint(kDark).Slab(std::span<const Vec2>(keel.data(), 5), -0.35f, 0.3f);
    b.Paint()
        .Box({0, 0.45f, -0.4f}, {0.6f, 0.45f, 0.9f})
        .Box({0, 0.8f, -0.5f}, {0.4f, 0.35f, 0.55f});
    b.Tint(kGlass, 0.6f).Box({0, 0.85f, -0.2f}, {0.36f, 0.1f, 0.05f});
    b.Tint(kDark).Tube({0, 0.95f, -0.6f}, {0, 1.5f, -0.7f}, 0.05f, 0.02f, 5);  // mast
    for (float z : {1.2f, 0.55f, -1.2f}) {
        b.Tint(kDark).Ellipsoid({0, 0.32f, z}, {0.28f, 0.14f, 0.28f}, 1);
        // Barrels point away from midships: the turret at z 1.2 reaches forward to 1.8, the one at
        // -1.2 aft to -1.8.
        const float dir = z > 0 ? 1.0f : -1.0f;
        for (float x : {-0.08f, 0.08f})
            b.Tube({x, 0.36f, z}, {x, 0.38f, z + dir * 0.6f}, 0.035f, 0.03f, 5);
    }
    b.Tint(kEngineBlue, 1.0f).Box({0, 0.05f, -1.65f}, {1.0f, 0.3f, 0.1f});
    return b.Build(Name(Meshes::kShip[2]));
}

// Takes the suffix from MeshLibrary instead of spelling it out, so the names follow the library if
// it changes.
std::string Far(std::string_view n) {
    return std::string(n) + std::string(MeshLibrary::kFarSuffix);
}

// A plain lumpy rock, the scenery's asteroids.
Mesh Asteroid(bool far) {
    MeshBuilder b;
    // The far form keeps the three large lumps at the same place and size and only makes them
    // coarser, so the outline stays close to the near form. The two smaller lumps are left out.
    const int detail = far ? 0 : 1;
    b.Paint().Ellipsoid({0, 0, 0}, {1.1f, 0.95f, 1.0f}, detail);
    b.Ellipsoid({0.6f, 0.35f, -0.2f}, {0.6f, 0.55f, 0.6f}, detail)
        .Ellipsoid({-0.55f, -0.3f, 0.1f}, {0.65f, 0.6f, 0.55f}, detail);
    if (!far)
        b.Ellipsoid({0.1f, -0.6f, -0.4f}, {0.55f, 0.45f, 0.55f}, 0)
            .Ellipsoid({-0.2f, 0.6f, -0.3f}, {0.5f, 0.45f, 0.5f}, 0);
    return b.Build(far ? Far(Meshes::kAsteroid) : Name(Meshes::kAsteroid));
}

// A living rock: glowing eyes and a molten maw at the front (+Z), lava seams and horns, so it
// never passes for one of the scenery's asteroids.
Mesh StoneMonster(bool far) {
    MeshBuilder b;
    const Vec3 rock{0.55f, 0.5f, 0.46f};
    const Vec3 lava{1.0f, 0.35f, 0.08f};
    const int detail = far ? 0 : 1;
    b.Paint(rock).Ellipsoid({0, 0, 0}, {1.1f, 0.95f, 1.0f}, detail);
    b.Ellipsoid({0.6f, 0.35f, -0.2f}, {0.6f, 0.55f, 0.6f}, detail)
        .Ellipsoid({-0.55f, -0.3f, 0.1f}, {0.65f, 0.6f, 0.55f}, detail);
    for (float x : {-0.38f, 0.38f})
        b.Tint({1.0f, 0.2f, 0.05f}, 1.0f).Ellipsoid({x, 0.3f, 0.9f}, {0.2f, 0.13f, 0.1f}, 0);
    b.Tint(lava, 1.0f).Box({0, -0.3f, 0.92f}, {0.7f, 0.12f, 0.12f});  // the maw
    // The far form stops here: it keeps the eyes and the maw, which tell it from an asteroid, and
    // goes without seams and horns.
    if (far) return b.Build(Far(Meshes::kStoneMonster));
    b.Tint(lava, 0.9f)
        .Box({0.75f, 0.1f, 0.35f}, {0.06f, 0.5f, 0.06f})
        .Box({-0.8f, -0.1f, 0.2f}, {0.06f, 0.45f, 0.06f})
        .Box({0.1f, 0.85f, -0.1f}, {0.5f, 0.06f, 0.06f});
    for (float side : {-1.0f, 1.0f})
        b.Paint(rock * 0.8f)
            .Tube({side * 0.45f, 0.7f, 0.2f}, {side * 0.75f, 1.35f, 0.5f}, 0.16f, 0.0f, 6);
    return b.Build(Name(Meshes::kStoneMonster));
}

// An alien saucer ringed with lights.
Mesh SpaceshipMonster(bool far) {
    MeshBuilder b;
    // From afar only the hull and the dome remain, at their near sizes but with less detail.
    if (far) {
        b.Paint().Ellipsoid({0, 0, 0}, {1.4f, 0.3f, 1.4f}, 0);
        b.Tint({0.4f, 1.0f, 0.5f}, 0.7f).Ellipsoid({0, 0.25f, 0}, {0.55f, 0.38f, 0.55f}, 0);
        return b.Build(Far(Meshes::kSpaceshipMonster));
    }
    b.Paint().Ellipsoid({0, 0, 0}, {1.4f, 0.3f, 1.4f}, 1);
    b.Tint({0.4f, 1.0f, 0.5f}, 0.7f).Ellipsoid({0, 0.25f, 0}, {0.55f, 0.38f, 0.55f}, 1);
    for (int i = 0; i < 8; ++i) {
        // Spaces the eight lights 45 degrees apart on a circle of radius 1.25; i = 2, for example,
        // gives x 0 and z 1.25.
        const float a = 6.2831853f * static_cast<float>(i) / 8.0f;
        b.Tint({0.5f, 1.0f, 0.6f}, 1.0f)
            .Box({std::cos(a) * 1.25f, 0.0f, std::sin(a) * 1.25f}, {0.16f, 0.12f, 0.16f});
    }
    b.Tint(kDark).Tube({0, -0.2f, 0}, {0, -0.5f, 0}, 0.5f, 0.2f, 10);
    // Twin cannons and a red eye at the front (+Z), swept-back spikes behind: it faces you.
    for (float side : {-0.45f, 0.45f}) {
        b.Tint(kDark).Tube({side, -0.05f, 0.6f}, {side, -0.05f, 1.9f}, 0.12f, 0.08f, 8);
        b.Tint({1.0f, 0.2f, 0.15f}, 1.0f)
            .Tube({side, -0.05f, 1.9f}, {side, -0.05f, 2.0f}, 0.08f, 0.06f, 8);
    }
    b.Tint({1.0f, 0.15f, 0.1f}, 1.0f).Ellipsoid({0, 0.1f, 1.3f}, {0.3f, 0.1f, 0.12f}, 1);
    for (float side : {-1.0f, 1.0f})
        b.Paint().Tube({side * 0.9f, 0, -0.8f}, {side * 1.6f, 0.1f, -1.8f}, 0.16f, 0.0f, 6);
    return b.Build(Name(Meshes::kSpaceshipMonster));
}

// Two cones joined at their bases, from z -0.7 to 0.7 with the waist at z -0.2: only the
// outer surface (a bolt is drawn thousands of times, so no hidden caps).
Mesh Spindle(std::string name, int sides) {
    Mesh mesh;
    mesh.name = std::move(name);
    const float radius = 0.14f;
    const Vec3 back{0, 0, -0.7f}, front{0, 0, 0.7f};
    // Adds one flat-shaded triangle with three vertices of its own. Callers need not mind the
    // winding, since it is corrected here.
    auto add = [&](Vec3 a, Vec3 b, Vec3 c) {
        Vec3 n = glm::normalize(glm::cross(b - a, c - a));
        const Vec3 centroid = (a + b + c) / 3.0f;
        // Subtracting the axis point at the centroid's height leaves the direction straight out
        // from the Z axis. A normal pointing against it faces inward, so two corners are swapped
        // and the normal is flipped together, which keeps winding and normal in agreement.
        if (glm::dot(n, centroid - Vec3(0, 0, centroid.z)) < 0.0f) {
            std::swap(b, c);
            n = -n;
        }
        for (Vec3 p : {a, b, c}) mesh.vertices.push_back({p, n, Vec3(1.0f), 0.0f, 1.0f});
    };
    // Each side gives one triangle to the back tip and one to the front tip, so 8 sides make 16
    // triangles, or 48 vertices, and 5 sides make 30 vertices.
    for (int i = 0; i < sides; ++i) {
        const float a0 = 6.2831853f * static_cast<float>(i) / static_cast<float>(sides);
        const float a1 = 6.2831853f * static_cast<float>(i + 1) / static_cast<float>(sides);
        const Vec3 w0{std::cos(a0) * radius, std::sin(a0) * radius, -0.2f};
        const Vec3 w1{std::cos(a1) * radius, std::sin(a1) * radius, -0.2f};
        add(back, w0, w1);
        add(front, w1, w0);
    }
    // Set by hand because this mesh does not pass through MeshBuilder. The tips are the farthest
    // points at 0.7; the waist is only about 0.24 from the origin. Change it along with the tips.
    mesh.boundingRadius = 0.7f;
    return mesh;
}

Mesh Missile() {
    MeshBuilder b;
    b.Paint().Tube({0, 0, -0.5f}, {0, 0, 0.35f}, 0.09f, 0.09f, 8);
    b.Tint({0.9f, 0.25f, 0.2f}).Tube({0, 0, 0.35f}, {0, 0, 0.6f}, 0.09f, 0.0f, 8);
    // The inner edge at x 0.08 lies just inside the body's radius of 0.09, so the fins meet the
    // body without a gap.
    const std::array<Vec2, 3> fin = {{{0.08f, -0.5f}, {0.25f, -0.55f}, {0.08f, -0.25f}}};
    b.Tint(kDark).MirroredSlab(fin, 0.0f, 0.02f);
    // The same pair of fins turned a quarter about Z gives the other two of the four, in a
    // separate builder so that the body is not turned as well.
    MeshBuilder v;
    v.Tint(kDark)
        .MirroredSlab(fin, 0.0f, 0.02f)
        .Transform(glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), Vec3(0, 0, 1)));
    b.Append(v.Build("fins"));
    b.Tint(kEngineOrange, 1.0f).Ellipsoid({0, 0, -0.55f}, {0.07f, 0.07f, 0.08f}, 1);
    return b.Build(Name(Meshes::kMissile));
}

Mesh Coin() {
    MeshBuilder b;
    const Vec3 gold{1.0f, 0.8f, 0.25f};
    b.Paint(gold).Tube({0, 0, -0.06f}, {0, 0, 0.06f}, 0.5f, 0.5f, 20);
    // The cross is 0.16 deep and the disc 0.12, so it stands out by 0.02 on both faces and one
    // pair of boxes serves front and back.
    b.Tint({1.0f, 0.92f, 0.5f}, 0.5f)
        .Box({0, 0, 0}, {0.14f, 0.55f, 0.16f})
        .Box({0, 0, 0}, {0.4f, 0.12f, 0.16f});
    return b.Build(Name(Meshes::kCoin));
}
}  // namespace

void AddProceduralMeshes(MeshLibrary& library) {
    library.Add(Serenity());
    library.Add(XWing());
    library.Add(Yamato());
    // Each far form is added beside its near form under a different name, so neither replaces the
    // other.
    for (bool far : {false, true}) {
        library.Add(Asteroid(far));
        library.Add(StoneMonster(far));
        library.Add(SpaceshipMonster(far));
    }
    // A spindle: pointed at both ends, bright core from the emissive material; fewer sides
    // when it is small on screen, as it nearly always is.
    library.Add(Spindle(Name(Meshes::kBolt), 8));
    library.Add(Spindle(Far(Meshes::kBolt), 5));
    library.Add(Missile());
    library.Add(Coin());
    // A radius of 1 lets an object's scale be read directly as the radius of the ball.
    library.Add(
        MeshBuilder().Ellipsoid({0, 0, 0}, {1.0f, 1.0f, 1.0f}, 2).Build(Name(Meshes::kExplosion)));
    // Length and diameter are both 1, so scaling z sets the beam's length and scaling x and y its
    // thickness. It starts at the origin, so it grows forward only.
    library.Add(
        MeshBuilder().Tube({0, 0, 0}, {0, 0, 1}, 0.5f, 0.5f, 12).Build(Name(Meshes::kBeam)));
    // Two four-sided cones joined at the waist form a diamond, with tips at y -0.6 and 0.6.
    library.Add(MeshBuilder()
                    .Tube({0, -0.6f, 0}, {0, 0, 0}, 0.0f, 0.4f, 4)
                    .Tube({0, 0, 0}, {0, 0.6f, 0}, 0.4f, 0.0f, 4)
                    .Build(Name(Meshes::kMarker)));
}

}  // namespace orv
