// Scene 8: a ringed planet.
// A banded planet with eight storms in its northern band turns by one storm's
// place (45 degrees) per loop under a distant sun, its rings casting their
// shadow on it, while a string of twelve small moons goes round it just
// outside the rings, by one moon's place (30 degrees) per loop. Their orbit
// lies in the rings' plane and wholly inside the view. The stars stay put.
#include "lumorix.inc"

LxCamera(<0, 1.7, -9.6>, <0, 0.05, 0>, 37)

light_source { <-60, 15, 5> color rgb 1.35 }
light_source { <0, 0, -20> color rgb 0.06 shadowless }   // a faint fill, so that the night side is not black

sky_sphere {
  pigment {
    granite
    color_map { [0 rgb 0] [0.755 rgb 0] [0.765 rgb <0.55, 0.6, 0.75>] [0.775 rgb 0] [1 rgb 0] }
    scale 0.05
  }
}

#declare Tilt = 18;
#declare Radius = 1.45;
#declare Storms = 8;

// bands, their edges waving eight times round (so that a turn by one storm's
// place leaves them as they were), and eight storms in a band north of the equator, each a
// paler oval with a dark eye
#declare Bands = pigment {
  function { y / 0.65 + 0.045 * sin(8 * atan2(z, x)) + 0.02 * sin(16 * atan2(z, x) + 3 * y) }
  color_map {
    [0.0 rgb <0.85, 0.6, 0.35>] [0.2 rgb <0.6, 0.35, 0.2>] [0.35 rgb <0.95, 0.8, 0.55>]
    [0.5 rgb <0.7, 0.45, 0.25>] [0.7 rgb <0.9, 0.7, 0.45>] [0.85 rgb <0.55, 0.3, 0.18>] [1.0 rgb <0.85, 0.6, 0.35>]
  }
}
#declare Storm = pigment {
  spherical
  color_map { [0 rgbt 1] [0.25 rgbt <0.95, 0.85, 0.7, 0.3>] [0.45 rgb <0.97, 0.9, 0.78>] [0.6 rgb <0.75, 0.32, 0.16>] [1 rgb <0.6, 0.22, 0.1>] }
  scale <0.42, 0.2, 0.42>
}
#declare Surface = texture { pigment { Bands } finish { ambient 0.01 diffuse 0.85 } }
#declare StormTexture = texture { pigment { Storm } finish { ambient 0.01 diffuse 0.85 } }

union {
  sphere {
    0, Radius
    texture { Surface }
    #for (K, 0, Storms - 1, 1)
      texture { StormTexture translate <0, 0, -Radius> rotate x * 24 rotate y * (360 / Storms * K) }
    #end
    rotate y * (-360 / Storms * LxPhase)
  }
  disc {
    0, y, 2.75, 1.8
    texture {
      pigment {
        onion
        color_map {
          [0.0 rgbt <0.8, 0.7, 0.55, 1>] [0.65 rgbt <0.8, 0.7, 0.55, 1>] [0.68 rgbt <0.85, 0.75, 0.6, 0.3>]
          [0.8 rgbt <0.7, 0.6, 0.5, 0.15>] [0.84 rgbt <0.5, 0.45, 0.4, 0.9>] [0.88 rgbt <0.75, 0.65, 0.55, 0.3>]
          [1.0 rgbt <0.7, 0.6, 0.5, 0.6>]
        }
        scale 2.75
      }
      finish { ambient 0.02 diffuse 0.8 }
    }
  }
  // the moons, grey and cratered, each a little different in its turn but the
  // same at each place, so that moving one place on changes nothing
  #declare Moons = 12;
  #for (K, 0, Moons - 1, 1)
    sphere {
      0, 0.11
      texture {
        pigment { granite color_map { [0 rgb 0.62] [1 rgb 0.38] } scale 0.09 }
        normal { bumps 0.5 scale 0.04 }
        finish { ambient 0.01 diffuse 0.9 }
      }
      translate <3.05, 0, 0>
      rotate y * (360 / Moons * (K + LxPhase))
    }
  #end
  rotate z * Tilt
}
