// Scene 8: a ringed planet.
// A banded planet turns once per loop under a distant sun while its moon goes
// round it once; its rings cast their shadow on it. The stars stay put.
#include "lumorix.inc"

LxCamera(<0, 1.6, -9>, <0, 0, 0>, 38)

light_source { <-60, 20, -30> color rgb 1.3 }

sky_sphere {
  pigment {
    granite
    color_map { [0 rgb 0] [0.72 rgb 0] [0.78 rgb <0.6, 0.65, 0.8>] [0.8 rgb 0] [1 rgb 0] }
    scale 0.03
  }
}

#declare Tilt = 18;

union {
  sphere {
    0, 2
    texture {
      pigment {
        gradient y
        turbulence 0.08
        color_map {
          [0.0 rgb <0.85, 0.6, 0.35>] [0.2 rgb <0.6, 0.35, 0.2>] [0.35 rgb <0.95, 0.8, 0.55>]
          [0.5 rgb <0.7, 0.45, 0.25>] [0.7 rgb <0.9, 0.7, 0.45>] [0.85 rgb <0.55, 0.3, 0.18>] [1.0 rgb <0.85, 0.6, 0.35>]
        }
        scale 0.9
      }
      finish { ambient 0.01 diffuse 0.85 }
    }
    rotate y * (-360 * LxPhase)
  }
  disc {
    0, y, 3.8, 2.5
    texture {
      pigment {
        onion
        color_map {
          [0.0 rgbt <0.8, 0.7, 0.55, 1>] [0.62 rgbt <0.8, 0.7, 0.55, 1>] [0.66 rgbt <0.85, 0.75, 0.6, 0.3>]
          [0.8 rgbt <0.7, 0.6, 0.5, 0.15>] [0.84 rgbt <0.5, 0.45, 0.4, 0.9>] [0.88 rgbt <0.75, 0.65, 0.55, 0.3>] [1.0 rgbt <0.7, 0.6, 0.5, 0.6>]
        }
        scale 3.8
      }
      finish { ambient 0.02 diffuse 0.8 }
    }
  }
  rotate z * Tilt
}

// the moon, on an orbit tilted with the rings
sphere {
  0, 0.35
  texture {
    pigment { granite color_map { [0 rgb 0.55] [1 rgb 0.35] } scale 0.3 }
    normal { bumps 0.4 scale 0.08 }
    finish { ambient 0.01 diffuse 0.9 }
  }
  translate <4.6, 0, 0>
  rotate y * (360 * LxPhase)
  rotate z * (Tilt + 8)
}
