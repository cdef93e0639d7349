// Scene 4: the show's monogram.
// A golden L and X cut from one slab (CSG) stand turned a little towards the
// light above a dark mirror floor, and a ring of 24 chrome beads circles
// them on a tilted orbit, by one bead's place (15 degrees) per loop, so that
// the ring turns once in 24 loops and frame 30 leads into frame 1. The whole
// orbit stays above the floor.
#include "lumorix.inc"

LxCamera(<0, 2.0, -6.4>, <0, 1.45, 0>, 35)

LxAreaLight(<-4, 9, -7>, rgb 1.25, 1.0, 3)
light_source { <6, 3, -5> color rgb <0.45, 0.42, 0.6> shadowless }
light_source { <4, 5, -8> color rgb <0.6, 0.5, 0.35> shadowless }   // a warm light for the gold's highlights
light_source { <0, 2.5, -9> color rgb 0.3 shadowless }   // a fill light from the camera

sky_sphere {
  pigment {
    gradient y
    color_map { [0 rgb <0.4, 0.22, 0.45>] [0.12 rgb <0.16, 0.12, 0.38>] [0.4 rgb <0.05, 0.05, 0.16>] }
  }
}

#declare Tiles = pigment { checker rgb <0.07, 0.07, 0.14> rgb <0.14, 0.13, 0.28> scale 0.9 / 14 }
plane {
  y, 0
  texture {
    pigment { cylindrical pigment_map { [0 rgb <0.1, 0.1, 0.2>] [0.5 Tiles] [1 Tiles] } scale 14 }
    finish { ambient 0 diffuse 0.4 reflection { 0.5 } }
  }
}

#declare Mono = text { ttf LxFont "LX" 0.35, -0.08 }
#declare Lo = min_extent(Mono);
#declare Hi = max_extent(Mono);

#declare Centre = <0, 1.6, 0>;
object {
  object { Mono translate <-(Lo.x + Hi.x) / 2, -(Lo.y + Hi.y) / 2, -0.175> scale 1.45 }
  texture { LxGold }
  rotate y * -18
  translate Centre
}

// the orbit: 24 beads round the monogram, tilted a little towards the
// camera and to the side; its lowest point stays a metre above the floor
#declare Beads = 24;
#declare Orbit = 1.55;
#for (I, 0, Beads - 1, 1)
  sphere {
    <Orbit, 0, 0>, 0.1
    texture { LxChrome }
    rotate y * (360 / Beads * (I + LxPhase))
    rotate x * -14
    rotate z * 9
    translate Centre
  }
#end
