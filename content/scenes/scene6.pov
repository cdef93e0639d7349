// Scene 6: a camera flight.
// Low over a calm sea the camera glides along a colonnade of golden arches
// towards the setting sun. The arches, the long swell and the buoys repeat
// every unit, and the camera advances exactly one unit per loop, level and
// without sway, so that frame 30 leads into frame 1 and only what the camera
// passes moves: the sky and the sun stand still.
#include "lumorix.inc"

#declare Period = 1.0;
#declare Z = Period * LxPhase;

LxCamera(<0, 0.8, Z - 3>, <0, 1.15, Z + 4>, 50)

light_source { <0, 40, 400> color rgb <1.2, 0.9, 0.6> }
light_source { <0, 20, -50> color rgb <0.15, 0.15, 0.25> shadowless }

sky_sphere {
  pigment {
    gradient y
    // the glow stays low on the horizon; the sky above, where the caption
    // runs, is a deep dusk violet, darker than the letters' darkest edges
    color_map { [0 rgb <1.0, 0.55, 0.25>] [0.03 rgb <0.6, 0.22, 0.28>] [0.08 rgb <0.12, 0.05, 0.18>] [0.3 rgb <0.02, 0.02, 0.08>] }
  }
}
// the sun half set, so that its disc and its path on the sea lie low
sphere { <0, 14, 500>, 30 pigment { rgb <1, 0.85, 0.5> } finish { ambient 1.3 diffuse 0 } no_shadow }

// a calm sea: a long, low swell across the flight, one crest per unit, that
// mirrors the sky; far off it fades into the haze of the horizon
plane {
  y, 0
  texture {
    pigment { rgb <0.02, 0.05, 0.1> }
    normal { gradient z 0.1 sine_wave scale Period }
    finish { ambient 0 diffuse 0.15 reflection { 0.15, 0.7 fresnel on } specular 0.3 roughness 0.03 }
  }
  interior { ior 1.33 }
}
// the haze of the dusk over the sea: dark enough that the caption over the
// sea stands out from it
fog { fog_type 2 distance 14 color rgb <0.3, 0.13, 0.2> fog_offset 0 fog_alt 0.5 }

#declare Arch = union {
  cylinder { <-2.3, -0.5, 0>, <-2.3, 1.1, 0>, 0.06 }
  cylinder { <2.3, -0.5, 0>, <2.3, 1.1, 0>, 0.06 }
  difference {
    torus { 2.3, 0.06 rotate x * 90 }
    plane { y, 0 }
    translate y * 1.1
  }
}
// Gold that mirrors little (the sea's ripples would sparkle on it), and that
// fades into the glow of the horizon with the distance from the camera, so
// that the far arches do not crowd into lines finer than a pixel.
#declare Glow = rgb <0.34, 0.16, 0.22>;
#declare ArchTexture = texture {
  function { min(max((z - Z + 1.5) / 10, 0), 1) }
  texture_map {
    [0.0 pigment { rgb <1.0, 0.72, 0.32> } finish { ambient 0 diffuse 0.75 reflection { 0.12 metallic } specular 0.6 roughness 0.02 metallic }]
    [0.3 pigment { rgb <1.0, 0.72, 0.32> } finish { ambient 0 diffuse 0.75 reflection { 0.12 metallic } specular 0.6 roughness 0.02 metallic }]
    [0.85 pigment { Glow } finish { emission 1 diffuse 0 }]
    [1.0 pigment { Glow } finish { emission 1 diffuse 0 }]
  }
}

#for (K, -3, 11, 1)
  object { Arch translate z * (K * Period) texture { ArchTexture } }
  sphere { <1.2, 0.04, (K + 0.5) * Period>, 0.08 texture { LxChrome } }
  sphere { <-1.2, 0.04, (K + 0.5) * Period>, 0.08 texture { LxChrome } }
#end
