// Scene 2: a glass object turning.
// A glass cube with its corners cut round (CSG), a golden sphere inside it, turns a quarter turn
// per loop, which its fourfold symmetry makes seamless. Coloured balls behind it
// and the checkered floor show what the glass does to light.
#include "lumorix.inc"

// Glass multiplies rays; stop following those that add little.
global_settings { max_trace_level 5 adc_bailout 0.02 }

LxCamera(<0, 1.9, -4.6>, <0, 1.0, 0>, 38)

LxAreaLight(<-4, 8, -6>, rgb 1.1, 1.2, 3)
light_source { <5, 4, -3> color rgb <0.3, 0.3, 0.35> shadowless }

sky_sphere { pigment { gradient y color_map { [0 rgb <0.95, 0.75, 0.5>] [0.25 rgb <0.35, 0.45, 0.75>] [0.6 rgb <0.1, 0.15, 0.4>] } } }

plane {
  y, 0
  texture {
    pigment { checker rgb <0.95, 0.9, 0.8> rgb <0.75, 0.25, 0.15> scale 0.5 }
    finish { ambient 0.02 diffuse 0.8 reflection { 0.1 } }
  }
}

// a row of coloured balls behind the glass
#declare Colours = array[3] { rgb <0.1, 0.6, 0.95>, rgb <0.95, 0.8, 0.1>, rgb <0.2, 0.85, 0.3> }
#for (I, -3, 3, 1)
  sphere {
    <I * 0.9, 0.35, 2.6>, 0.35
    texture {
      pigment { color Colours[mod(I + 3, 3)] }
      finish { ambient 0 diffuse 0.7 specular 0.6 roughness 0.01 reflection { 0.1 } }
    }
  }
#end

union {
  intersection {
    box { -1, 1 }
    sphere { 0, 1.36 }   // the corners cut round
    texture { pigment { rgbf <0.9, 0.97, 1.0, 0.96> } finish { LxGlassFinish } }
    interior { ior 1.45 }
  }
  sphere { 0, 0.38 texture { LxGold } }
  scale 0.8
  rotate y * (90 * LxPhase + 20)
  translate y * 1.05
}
