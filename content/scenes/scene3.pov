// Scene 3: a bouncing ball and its shadow.
// The ball bounces once per loop, squashed at the floor and stretched in the
// air, under a small area light that gives a soft shadow which shrinks and
// fades as the ball rises.
#include "lumorix.inc"

LxCamera(<0, 1.5, -5.5>, <0, 1.2, 0>, 36)

LxAreaLight(<-2.5, 7, -2>, rgb 1.15, 1.4, 4)
light_source { <4, 3, -6> color rgb <0.2, 0.22, 0.3> shadowless }

background { rgb <0.02, 0.02, 0.05> }

plane {
  y, 0
  texture {
    pigment { checker rgb <0.85, 0.85, 0.8> rgb <0.55, 0.6, 0.7> scale 0.8 }
    finish { ambient 0.02 diffuse 0.8 reflection { 0.05 } }
  }
}
// a back wall with a rounded cove into the floor
plane { z, 4 texture { pigment { rgb <0.25, 0.35, 0.55> } finish { ambient 0.02 diffuse 0.7 } } }

// a free fall: the height is a parabola over the loop, 0 at the bounce
#declare H = 4 * LxPhase * (1 - LxPhase);
#declare Height = 2.0 * H;
#declare Speed = abs(1 - 2 * LxPhase);         // 1 at the floor, 0 at the top
#declare Squash = (H < 0.06 ? 1 - 0.3 * (1 - H / 0.06) : 1 + 0.12 * Speed * Speed);
#declare R = 0.6;

sphere {
  0, R
  scale <1 / sqrt(Squash), Squash, 1 / sqrt(Squash)>
  translate y * (R * Squash + Height)
  texture {
    pigment {
      radial frequency 8
      color_map { [0 rgb <0.95, 0.1, 0.1>] [0.5 rgb <0.95, 0.1, 0.1>] [0.5 rgb <1, 0.95, 0.85>] [1 rgb <1, 0.95, 0.85>] }
      rotate x * 90
      rotate y * (45 * LxPhase)   // a slow spin: an eighth of a turn per bounce
    }
    finish { ambient 0 diffuse 0.7 specular 0.7 roughness 0.01 reflection { 0.08 } }
  }
}
