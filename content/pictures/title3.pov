// Title picture 3 (chunk 3): eight spheres of eight materials, one for each
// scene, in an arc on a dark mirror under a night sky that darkens upwards,
// and the words IN EIGHT SCENES above them. The words cast no reflection (the
// mirror would show them upside down between the spheres).
#include "lumorix.inc"

LxCamera(<0, 2.5, -8.8>, <0, 1.3, 0>, 44)

LxAreaLight(<-5, 9, -7>, rgb 1.1, 1.2, 3)
light_source { <6, 4, -6> color rgb <0.3, 0.3, 0.4> shadowless }

sky_sphere {
  pigment { gradient y color_map { [0 rgb <0.06, 0.09, 0.16>] [0.1 rgb <0.03, 0.05, 0.1>] [0.3 rgb <0.01, 0.015, 0.04>] } }
}

plane {
  y, 0
  texture { pigment { rgb <0.02, 0.03, 0.05> } finish { ambient 0 diffuse 0.3 reflection { 0.45 } } }
}

// in the scenes' order: chrome, glass, the striped ball, gold, brushed steel,
// the sunset sea, copper, the banded planet
#declare Textures = array[8] {
  texture { LxChrome },
  texture { pigment { rgbf <0.9, 0.97, 1, 0.95> } finish { LxGlassFinish } },
  texture {
    pigment { radial frequency 8 color_map { [0 rgb <0.95, 0.12, 0.1>] [0.5 rgb <0.95, 0.12, 0.1>] [0.5 rgb <1, 0.95, 0.85>] [1 rgb <1, 0.95, 0.85>] } rotate x * 90 }
    finish { diffuse 0.7 specular 0.6 roughness 0.01 }
  },
  texture { LxGold },
  texture { pigment { rgb <0.7, 0.72, 0.76> } finish { diffuse 0.45 reflection { 0.3 metallic } specular 0.5 roughness 0.03 } },
  texture { pigment { gradient y color_map { [0 rgb <0.05, 0.15, 0.35>] [0.5 rgb <0.9, 0.45, 0.3>] [1 rgb <0.05, 0.15, 0.35>] } scale 1.1 translate y * -0.55 } finish { diffuse 0.6 specular 0.8 roughness 0.004 reflection { 0.2 } } },
  texture { pigment { rgb <0.95, 0.48, 0.28> } finish { ambient 0 diffuse 0.45 reflection { 0.4 metallic } specular 0.7 roughness 0.01 } },
  texture { pigment { gradient y color_map { [0 rgb <0.85, 0.6, 0.35>] [0.5 rgb <0.6, 0.35, 0.2>] [1 rgb <0.85, 0.6, 0.35>] } scale 0.3 } finish { diffuse 0.8 } }
}

#for (I, 0, 7, 1)
  #declare A = 49 - I * 14;   // from left to right
  sphere {
    <0, 0.55, 0>, 0.55
    texture { Textures[I] }
    #if (I = 1) interior { LxGlassInterior } #end
    translate <0, 0, -3.6>
    rotate y * A
    translate z * 3.0
  }
#end

#declare Words = text { ttf LxFont "IN EIGHT SCENES" 0.15, 0 }
#declare Lo = min_extent(Words);
#declare Hi = max_extent(Words);
object {
  Words
  translate <-(Lo.x + Hi.x) / 2, 0, 0>
  scale 0.6
  translate <0, 2.4, 3.2>
  texture { pigment { rgb <0.8, 0.9, 1.0> } finish { ambient 0.6 diffuse 0.4 } }
  no_reflection
}
