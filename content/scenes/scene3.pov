// Scene 3: a bouncing ball and its shadow.
// A striped ball rolls along a tiled floor in low hops, one hop per loop,
// and the camera goes with it. In a loop the ball moves on by one tile and
// turns by one pair of stripes (an eighth of a turn: rolling one tile is an
// eighth of its circumference), so frame 30 leads into frame 1; the light moves
// with the camera, and the shadow shrinks and softens as the ball rises.
#include "lumorix.inc"

#declare R = 0.5;
#declare Stripes = 8;                  // red ones, and as many white
#declare Tile = 2 * pi * R / Stripes;  // the ball's roll in one loop: one red and one white stripe
#declare X = Tile * LxPhase;           // how far the ball has come

// the hop: a parabola over the loop, at its top when the loop starts and
// landing half way, squashed a little where it lands
#declare U = mod(LxPhase + 0.5, 1);
#declare H = 4 * U * (1 - U);
#declare Height = 0.22 * H;
#declare Squash = (H < 0.12 ? 1 - 0.07 * (1 - H / 0.12) : 1 + 0.025 * (1 - 2 * abs(0.5 - U)));

LxCamera(<X + 0.6, 1.15, -3.4>, <X + 0.05, 0.55, 0>, 36)
LxAreaLight(<X - 2.2, 6, -2.5>, rgb 1.15, 1.2, 4)
light_source { <X + 4, 3, -6> color rgb <0.22, 0.24, 0.32> shadowless }

background { rgb <0.02, 0.02, 0.05> }

// square tiles of one colour between grout lines, one tile per loop's roll
// (the lines fade out with the distance from the camera before they get
// thin: a plain layer over them, clear near the camera)
// dark slate tiles, well under the darkest edges of the caption's letters
#declare Grout = rgb <0.06, 0.065, 0.085>;
#declare Face = rgb <0.12, 0.125, 0.15>;
#declare Across = pigment { gradient x color_map { [0 Grout] [0.07 Face] [0.93 Face] [1 Grout] } }
plane {
  y, 0
  texture {
    pigment { gradient z pigment_map { [0 Grout] [0.07 Across] [0.93 Across] [1 Grout] } scale Tile }
    finish { ambient 0.02 diffuse 0.8 reflection { 0.05 } }
  }
  texture {
    pigment {
      cylindrical
      color_map { [0 rgb <0.117, 0.122, 0.147>] [0.5 rgbt <0.117, 0.122, 0.147, 1>] [1 rgbt <0.117, 0.122, 0.147, 1>] }
      scale 7 translate <X + 0.6, 0, -3.4>
    }
    finish { ambient 0.02 diffuse 0.8 }
  }
}
// a back wall, quiet and night blue where the caption runs
plane { z, 3.5 texture { pigment { rgb <0.05, 0.065, 0.13> } finish { ambient 0.02 diffuse 0.7 } } }

sphere {
  0, R
  texture {
    pigment {
      radial frequency Stripes
      color_map { [0 rgb <0.95, 0.12, 0.1>] [0.5 rgb <0.95, 0.12, 0.1>] [0.5 rgb <1, 0.95, 0.85>] [1 rgb <1, 0.95, 0.85>] }
      rotate x * 90   // the stripes run round the axle (z), like a wheel's spokes
    }
    finish { ambient 0 diffuse 0.7 specular 0.7 roughness 0.01 reflection { 0.08 } }
  }
  // the texture goes with the ball: it rolls, hops and squashes as one
  rotate z * (-degrees(X / R))
  scale <1 / sqrt(Squash), Squash, 1 / sqrt(Squash)>
  translate <X, R * Squash + Height, 0>
}
