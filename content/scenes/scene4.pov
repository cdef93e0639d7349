// Scene 4: a rotating logo.
// The show's monogram, a golden L and X cut from one slab (CSG), turns once
// round per loop inside a chrome ring, above a dark mirror floor.
#include "lumorix.inc"

LxCamera(<0, 1.5, -6.2>, <0, 1.2, 0>, 40)

LxAreaLight(<-4, 9, -7>, rgb 1.15, 1.0, 3)
light_source { <6, 3, -5> color rgb <0.35, 0.35, 0.5> shadowless }
light_source { <0, 2.5, -9> color rgb 0.55 shadowless }   // a fill light from the camera

sky_sphere {
  pigment {
    marble turbulence 0.8
    color_map { [0 rgb <0.02, 0.02, 0.08>] [0.7 rgb <0.05, 0.08, 0.2>] [1 rgb <0.25, 0.15, 0.35>] }
    scale 0.5
  }
}

plane {
  y, 0
  texture {
    pigment { checker rgb 0.03 rgb <0.06, 0.08, 0.2> scale 0.75 }
    finish { ambient 0 diffuse 0.3 reflection { 0.45 } }
  }
}

#declare Mono = text { ttf LxFont "LX" 0.35, -0.08 }
#declare Lo = min_extent(Mono);
#declare Hi = max_extent(Mono);

union {
  object {
    object { Mono translate <-(Lo.x + Hi.x) / 2, -(Lo.y + Hi.y) / 2, -0.175> scale 1.5 }
    texture { LxGold }
  }
  torus { 1.55, 0.07 rotate x * 90 texture { LxChrome } }
  rotate y * (360 * LxPhase)
  translate y * 1.25
}
