// Scene 1: chrome spheres over a checkerboard.
// Five mirror spheres circle a golden one. The ring turns by one sphere's place
// (72 degrees) per loop, and each sphere's height is a function of where it
// stands on the ring, so the last frame leads into the first.
#include "lumorix.inc"

LxCamera(<0, 2.5, -6.3>, <0, 0.75, 0>, 44)

LxAreaLight(<-6, 9, -5>, rgb 1.0, 1.6, 3)
light_source { <7, 4, -3> color rgb <0.25, 0.3, 0.45> shadowless }

sky_sphere {
  pigment {
    gradient y
    color_map { [0.0 rgb <0.55, 0.35, 0.6>] [0.12 rgb <0.2, 0.25, 0.6>] [0.5 rgb <0.02, 0.03, 0.15>] }
  }
}

plane {
  y, 0
  texture {
    pigment { checker rgb <0.95, 0.93, 0.88> rgb <0.08, 0.1, 0.3> scale 1.4 }
    finish { ambient 0 diffuse 0.75 reflection { 0.25 } }
  }
}

#declare Count = 5;
#declare I = 0;
#while (I < Count)
  #declare A = 360 * I / Count + 72 * LxPhase;
  #declare Bob = 0.45 * (1 - cos(radians(7 * A))) / 2;   // a wave running round the ring
  sphere {
    <0, 0.6 + Bob, 0>, 0.6
    texture { LxChrome }
    translate <2.2, 0, 0>
    rotate y * A
  }
  #declare I = I + 1;
#end

sphere {
  <0, 1.0 + 0.15 * sin(LxTurn * 2), 0>, 0.9
  texture { LxGold }
}
