// Scene 1: chrome spheres over a checkerboard.
// Ten mirror spheres ride a slow carousel round a golden one. The ring turns
// by one sphere's place (36 degrees) per loop, a full turn in ten loops, and
// each sphere's height is a function of where it stands on the ring (high at
// the back, low at the front), so frame 30 leads into frame 1. The floor fades
// into the evening haze, so that its far squares do not shimmer.
#include "lumorix.inc"

LxCamera(<0, 3.6, -8.6>, <0, 0.7, 0>, 44)

LxAreaLight(<-6, 9, -5>, rgb 1.05, 1.6, 3)
light_source { <7, 4, -3> color rgb <0.28, 0.3, 0.45> shadowless }

#declare Haze = rgb <0.33, 0.24, 0.45>;
sky_sphere {
  pigment {
    gradient y
    color_map { [0.0 Haze] [0.1 rgb <0.2, 0.2, 0.5>] [0.45 rgb <0.03, 0.04, 0.16>] }
  }
}
fog { fog_type 2 distance 7 color Haze fog_offset 0 fog_alt 0.8 }

// The squares blend into one colour as they recede, before they are smaller
// than a pixel.
#declare Squares = pigment { checker rgb <0.92, 0.9, 0.85> rgb <0.1, 0.12, 0.32> scale 1.1 / 16 }
plane {
  y, 0
  texture {
    pigment {
      cylindrical
      pigment_map { [0 rgb <0.5, 0.5, 0.6>] [0.45 Squares] [1 Squares] }
      scale 16
    }
    finish { ambient 0 diffuse 0.75 reflection { 0.2 } }
  }
}

#declare Count = 10;
#declare Ring = 2.5;
#for (I, 0, Count - 1, 1)
  #declare A = 360 * I / Count + 360 / Count * LxPhase;
  // 0 at the front of the ring (towards the camera), 1 at the back
  #declare Back = 0.5 + 0.5 * cos(radians(A));
  sphere {
    <0, 0.42 + 0.35 * Back, 0>, 0.42
    texture { LxChrome }
    translate <0, 0, Ring>
    rotate y * A
  }
#end

// the golden centre stands still; the ring turns in its mirror
sphere { <0, 1.05, 0>, 0.95 texture { LxGold } }
cylinder { <0, 0, 0>, <0, 0.12, 0>, 0.75 texture { LxChrome } }
