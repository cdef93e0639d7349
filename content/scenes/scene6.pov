// Scene 6: a camera flight.
// Low over a rippled sea the camera flies through a row of golden gates towards
// the setting sun. The gates, the ripples and the floating buoys repeat every
// 3 units, and the camera advances exactly 3 units per loop, swaying with a
// whole number of periods.
#include "lumorix.inc"

#declare Period = 3;
#declare Z = Period * LxPhase;
#declare Sway = 0.25 * sin(LxTurn);

camera {
  perspective
  location <Sway, 1.0 + 0.08 * sin(2 * LxTurn), Z - 4>
  right x * LxAspect
  up y
  angle 55
  look_at <Sway * 0.4, 1.1, Z + 4>
  rotate z * 0   // no roll: the horizon stays level
}

light_source { <0, 40, 400> color rgb <1.2, 0.9, 0.6> }
light_source { <0, 20, -50> color rgb <0.15, 0.15, 0.25> shadowless }

sky_sphere {
  pigment {
    gradient y
    color_map { [0 rgb <1.0, 0.55, 0.25>] [0.08 rgb <0.85, 0.3, 0.35>] [0.25 rgb <0.25, 0.12, 0.35>] [0.6 rgb <0.03, 0.03, 0.12>] }
  }
}
// the sun low on the horizon
sphere { <0, 25, 500>, 30 pigment { rgb <1, 0.85, 0.5> } finish { ambient 1.3 diffuse 0 } no_shadow }

plane {
  y, 0
  texture {
    pigment { rgb <0.02, 0.06, 0.12> }
    normal { gradient z 0.35 sine_wave scale 0.5 }   // period 0.5: fits six times in one loop
    finish { ambient 0 diffuse 0.2 reflection { 0.3, 0.9 fresnel on } specular 0.6 roughness 0.01 }
  }
  interior { ior 1.33 }
}

#declare Gate = union {
  cylinder { <-1.4, -0.5, 0>, <-1.4, 1.9, 0>, 0.12 }
  cylinder { <1.4, -0.5, 0>, <1.4, 1.9, 0>, 0.12 }
  difference {
    torus { 1.4, 0.12 rotate x * 90 }
    plane { y, 0 }
    translate y * 1.9
  }
  texture { LxGold }
}

#for (K, -1, 8, 1)
  object { Gate translate z * (K * Period) }
  sphere { <2.6, 0.1, K * Period + Period / 2>, 0.3 texture { LxChrome } }
  sphere { <-2.6, 0.1, K * Period + Period / 2>, 0.3 texture { LxChrome } }
#end
